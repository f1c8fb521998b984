// The Wayland desktop in a compositor's session: each tap reaches the compositor itself, as the
// tests' own idle and keyboard clients see it.

#include "platform/adaptor.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/x11/x11_desktop.h"
#include "probe.h"

#include <QSet>
#include <QTest>
#include <QWidget>
#include <memory>

using platform::Desktop;

class TestWaylandDesktop : public QObject {
    Q_OBJECT

    std::unique_ptr<platform::x11::X11Desktop> xwayland;
    std::unique_ptr<platform::wayland::WaylandDesktop> desktop;
    std::unique_ptr<Probe> keyboard, idle;

private slots:
    void initTestCase() {
        xwayland = std::make_unique<platform::x11::X11Desktop>();
        desktop = std::make_unique<platform::wayland::WaylandDesktop>(*xwayland, true);
        QVERIFY2(desktop->limitation().isEmpty(), qPrintable(desktop->limitation()));
    }
    void init() {
        keyboard = std::make_unique<Probe>(QStringList{"numlock"});
        QVERIFY2(keyboard->next("focus"), "the keyboard client never had the focus");
        QVERIFY(keyboard->next("numlock off"));
        idle = std::make_unique<Probe>(QStringList{"idle", "300"});
        QVERIFY(idle->next("idle"));
    }
    void cleanup() {
        idle.reset();
        keyboard.reset();
    }
    void cleanupTestCase() {
        desktop.reset();
        xwayland.reset();
    }

    // Wayland clients' windows opened and closed one after another, as over a long session: the
    // compositor numbers each afresh, and the adaptor keeps a handle only for the foreground and
    // our window.
    void closedToplevelsLeaveNoHandles() {
        QWidget ours;
        ours.resize(200, 100);
        ours.show();
        platform::DesktopModule1 module1(*desktop);
        QVERIFY(x11test::waitFor([&] { return module1.hWnd(ours) != 0; }));
        QSet<std::int32_t> given;
        for (int i = 0; i < 20; ++i) {
            std::int32_t h = 0;
            {
                Probe wayland({"numlock"});
                QVERIFY(wayland.next("focus"));
                QVERIFY(x11test::waitFor([&] {
                    h = module1.GetForegroundWindow();
                    return h != 0 && !given.contains(h);
                }));
                given.insert(h);
                QVERIFY(module1.windowsKnown() <= 2);
            }
            QVERIFY(x11test::waitFor([&] { return module1.GetForegroundWindow() != h; }));
            QVERIFY(module1.windowsKnown() <= 2);
        }
    }

    // Each tap resets the compositor's idle timer and toggles the session's Num Lock; two leave
    // it as it was.
    void tapsResetIdleAndToggleNumLock() {
        for (const char *state : {"numlock on", "numlock off"}) {
            desktop->tapNumLock();
            QVERIFY2(idle->next("resumed"), "the compositor's idle timer was not reset");
            QVERIFY2(keyboard->next(state), state);
            QVERIFY(idle->next("idle"));
        }
    }

    // The same tap on a virtual keyboard whose keymap has no Num Lock lock reaches the
    // compositor but leaves Num Lock off: the lock is the keymap's doing.
    void keymapWithoutTheLockLeavesNumLockOff() {
        if (qgetenv("ZARN_COMPOSITOR") != "sway")
            QSKIP("only wlroots compositors take virtual keyboards");
        QProcess tap;
        tap.start(QStringLiteral(ZARN_PROBE_PATH), {"tap-no-lock"});
        QVERIFY(tap.waitForFinished(10000));
        QCOMPARE(tap.exitCode(), 0);
        QVERIFY2(idle->next("resumed"), "the compositor's idle timer was not reset");
        QVERIFY(idle->next("idle"));
        // Then ours: until its first "on", under the other keyboard's keymap, Num Lock was only
        // ever "off"; the "on" comes under our keyboard's keymap.
        desktop->tapNumLock();
        QStringList before;
        QVERIFY(keyboard->nextOf({"numlock on"}, 10000, &before));
        const qsizetype other = before.lastIndexOf("keymap not locking");
        QVERIFY2(other >= 0, qPrintable(before.join(", ")));
        QVERIFY2(before.indexOf("keymap locking", other) > other, qPrintable(before.join(", ")));
        desktop->tapNumLock();
        QVERIFY(keyboard->next("numlock off"));
    }

    // The foreground as the keeper sees it follows the focus between an Xwayland window of
    // ours and a Wayland client's window, which has no topmost band.
    void foregroundFollowsTheFocus() {
        x11test::XClient x;
        QWidget ours;
        ours.setWindowTitle(QStringLiteral("foreground test"));
        ours.resize(200, 100);
        ours.show();
        const auto id = desktop->windowOf(ours);
        QVERIFY(x.waitForClient(QStringLiteral("foreground test")));
        x.activate(id);
        QVERIFY(x11test::waitFor([&] { return desktop->foregroundWindow() == id; }));

        Probe wayland({"numlock"}); // a new window takes the focus
        QVERIFY(wayland.next("focus"));
        // Between Xwayland's giving up the focus and the compositor's word on its new window,
        // no window is in the foreground.
        Desktop::WindowId other = 0;
        QVERIFY(x11test::waitFor([&] {
            other = desktop->foregroundWindow();
            return other != id && other != 0;
        }));
        QVERIFY(!desktop->setTopmost(other, true));

        x.activate(id);
        QVERIFY(x11test::waitFor([&] { return desktop->foregroundWindow() == id; }));
        QVERIFY(desktop->setTopmost(id, true));
        // Where Xwayland's window manager has no band, not even our window is put into it.
        QVERIFY(!platform::wayland::WaylandDesktop(*xwayland, false).setTopmost(id, true));
    }
};

QTEST_MAIN(TestWaylandDesktop)
#include "test_wayland_desktop.moc"
