// The X server's idle counter and keyboard state as the beat check and the Wayland keyboard
// read them, on a real server: input since a mark, and Num Lock as the server has it.

#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_idle.h"
#include "platform/x11/x11_keyboard_state.h"
#include "support/x11_support.h"

#include <QTest>

class TestIdleX11 : public QObject {
    Q_OBJECT

    static std::optional<bool> inputSinceMark(platform::IdleWatch &watch) {
        std::optional<bool> seen;
        bool answered = false;
        watch.inputSinceMark([&](std::optional<bool> s) {
            seen = s;
            answered = true;
        });
        return answered ? seen : std::optional<bool>();
    }

private slots:
    // A tap after the mark is input since; none, with the server idle from before, is not.
    void tapSinceTheMarkIsSeen() {
        platform::x11::X11Desktop desktop;
        platform::x11::X11IdleWatch watch;
        QTest::qWait(300); // idle from before the mark
        watch.mark();
        QTest::qWait(100);
        QCOMPARE(inputSinceMark(watch), std::optional<bool>(false));
        watch.mark();
        desktop.tapNumLock();
        // The tap goes on a connection of its own, and the server resets its counter as it
        // handles the key, so it is given a moment, as the second tap of a beat gives the first.
        QTest::qWait(100);
        QCOMPARE(inputSinceMark(watch), std::optional<bool>(true));
        desktop.tapNumLock();
    }

    // Num Lock as the server's keyboard has it, whichever way it is.
    void numLockAsTheServerHasIt() {
        x11test::XClient x;
        platform::x11::X11Desktop desktop;
        const bool before = x.numLockOn();
        QCOMPARE(platform::x11::numLockLocked(), std::optional<bool>(before));
        desktop.tapNumLock();
        QVERIFY(x11test::waitFor([&] { return x.numLockOn() != before; }));
        QCOMPARE(platform::x11::numLockLocked(), std::optional<bool>(!before));
        desktop.tapNumLock();
        QVERIFY(platform::x11::hasNumLockKey());
    }
};

QTEST_MAIN(TestIdleX11)
#include "test_idle_x11.moc"
