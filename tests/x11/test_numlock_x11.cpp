// The key-tap backend on a real X server: a tap toggles Num Lock and resets the idle counter,
// the focused window sees one press and one release, the double tap on real timers leaves
// Num Lock as it was, and a keyboard without Num Lock is reported.

#include "heartbeat/numlock_double_tap.h"
#include "platform/adaptor.h"
#include "platform/linux/timerfd_timers.h"
#include "platform/x11/x11_desktop.h"
#include "support/thrown.h"
#include "support/x11_support.h"

#include <QTest>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace x11test;

namespace {

void setNumLock(const XClient &x, bool on) {
    const unsigned mask = XkbKeysymToModifiers(x.display(), XK_Num_Lock);
    XkbLockModifiers(x.display(), XkbUseCoreKbd, mask, on ? mask : 0);
    x.sync();
}

// A tap as the double tap makes it: a shell of its own, over the X11 desktop.
void tap(const QString &keys = QStringLiteral("{NUMLOCK}")) {
    platform::x11::X11Desktop desktop;
    platform::DesktopShellFactory(desktop).create()->SendKeys(keys);
}

} // namespace

class TestNumLockX11 : public QObject {
    Q_OBJECT

    XClient x;
    bool numLockAtStart = false;

private slots:
    void initTestCase() { numLockAtStart = x.numLockOn(); }
    void cleanupTestCase() { setNumLock(x, numLockAtStart); }

    void aTapTogglesNumLock_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("from off") << false;
        QTest::newRow("from on") << true;
    }
    void aTapTogglesNumLock() {
        QFETCH(bool, on);
        setNumLock(x, on);
        QCOMPARE(x.numLockOn(), on);
        tap();
        // The backend syncs, so the server has acted on the key when the tap returns.
        QCOMPARE(x.numLockOn(), !on);
        tap();
        QCOMPARE(x.numLockOn(), on);
    }

    void aTapResetsTheIdleCounter() {
        QTest::qWait(1500);
        const unsigned long before = x.idleMilliseconds();
        QVERIFY2(before > 1000, qPrintable(QString::number(before)));
        tap();
        const unsigned long after = x.idleMilliseconds();
        QVERIFY2(after < 200, qPrintable(QString::number(after)));
        tap();
    }

    void theFocusedWindowSeesOnePressAndOneRelease() {
        const XWindow w = x.createWindow(QStringLiteral("key target"), QRect(100, 100, 200, 100));
        XSelectInput(x.display(), w, KeyPressMask | KeyReleaseMask);
        x.activate(w);
        QVERIFY(waitFor([&] { return x.inputFocus() == w; }));
        const bool on = x.numLockOn();

        tap();
        QStringList events;
        auto collect = [&] {
            XEvent event;
            while (XCheckWindowEvent(x.display(), w, KeyPressMask | KeyReleaseMask, &event)) {
                const KeySym sym =
                    XkbKeycodeToKeysym(x.display(), KeyCode(event.xkey.keycode), 0, 0);
                events << QStringLiteral("%1 %2").arg(event.type == KeyPress ? "press" : "release",
                                                      XKeysymToString(sym));
            }
            return events.size() >= 2;
        };
        QVERIFY(waitFor(collect, 2000));
        QTest::qWait(200); // and nothing after them
        collect();
        QCOMPARE(events, (QStringList{"press Num_Lock", "release Num_Lock"}));
        QCOMPARE(x.numLockOn(), !on);

        tap();
        x.destroyWindow(w);
    }

    void theDoubleTapLeavesNumLockAsItWas_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("from off") << false;
        QTest::newRow("from on") << true;
    }
    void theDoubleTapLeavesNumLockAsItWas() {
        QFETCH(bool, on);
        setNumLock(x, on);
        platform::TimerFdFactory timers;
        const auto NUMLOCK_TIMER_1 = timers.createTimer(QStringLiteral("NUMLOCK_TIMER_1"), false);
        const auto NUMLOCK_TIMER_2 = timers.createTimer(QStringLiteral("NUMLOCK_TIMER_2"), false);
        ColourPatch ZARN_BACKGROUND_LABEL(QString(), colours::cyan, nullptr);
        platform::x11::X11Desktop desktop;
        platform::DesktopShellFactory shell(desktop);
        NumLockDoubleTap doubleTap(*NUMLOCK_TIMER_1, *NUMLOCK_TIMER_2, ZARN_BACKGROUND_LABEL,
                                   shell);
        QList<bool> afterEachTap;
        NUMLOCK_TIMER_1->onTimer([&] {
            doubleTap.firstTap();
            afterEachTap << x.numLockOn();
        });
        NUMLOCK_TIMER_2->onTimer([&] {
            doubleTap.secondTap();
            afterEachTap << x.numLockOn();
        });
        doubleTap.setUp();
        NUMLOCK_TIMER_1->setEnabled(true); // as the heartbeat's restart does

        QTRY_COMPARE_WITH_TIMEOUT(afterEachTap.size(), 2, 5000);
        QTest::qWait(1000); // neither timer fires again
        QCOMPARE(afterEachTap, (QList<bool>{!on, on}));
        QCOMPARE(x.numLockOn(), on);
        QCOMPARE(ZARN_BACKGROUND_LABEL.backColor(), colours::black);
    }

    void onlyNumLockIsSent() {
        const bool on = x.numLockOn();
        const QString error = thrownMessage([] { tap(QStringLiteral("{CAPSLOCK}")); });
        QVERIFY2(error.contains("{CAPSLOCK}"), qPrintable(error));
        QCOMPARE(x.numLockOn(), on);
    }

    // Last: it remaps the keyboard of the server that the other tests share.
    void aKeyboardWithoutNumLockIsReported() {
        const KeyCode key = XKeysymToKeycode(x.display(), XK_Num_Lock);
        QVERIFY(key != 0);
        int perCode = 0;
        KeySym *original = XGetKeyboardMapping(x.display(), key, 1, &perCode);
        QVERIFY(original);
        const std::vector<KeySym> kept(original, original + perCode);
        XFree(original);
        auto remap = [&](const std::vector<KeySym> &syms) {
            XChangeKeyboardMapping(x.display(), key, perCode, const_cast<KeySym *>(syms.data()), 1);
            x.sync();
        };

        tap(); // the toolkit's display has seen the keyboard; a stale copy would still find it
        tap();
        const bool on = x.numLockOn();
        remap(std::vector<KeySym>(kept.size(), NoSymbol));
        const QString error = thrownMessage([] { tap(); });
        remap(kept);
        QVERIFY2(error.contains("no key for Num Lock"), qPrintable(error));
        QCOMPARE(x.numLockOn(), on);

        // Mapped again, the key taps as before.
        tap();
        QCOMPARE(x.numLockOn(), !on);
        tap();
        QCOMPARE(x.numLockOn(), on);
    }
};

QTEST_MAIN(TestNumLockX11)
#include "test_numlock_x11.moc"
