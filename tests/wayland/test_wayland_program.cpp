// The installed program in a compositor's session, started as a user starts it (or, where the
// test's environment says so, at login from its autostart entry) and seen from outside: its window
// through Xwayland, what it tells on standard error, and its heartbeat as the compositor and a
// Wayland client see it.

#include "probe.h"
#include "support/x11_support.h"

#include <QTest>

using x11test::XClient;

class TestWaylandProgram : public QObject {
    Q_OBJECT

    std::unique_ptr<XClient> x;
    std::unique_ptr<x11test::ProgramRun> run;
    XWindow main = 0;
    QString messages;

    static int swaymsg(const QString &command) {
        return QProcess::execute(QStringLiteral("swaymsg"), {command});
    }
    // Moves the main window as a user does through sway, and waits for it there; the client's
    // corner, beside and below sway's own decorations.
    QPoint moveWithSway() {
        const QPoint started = x->clientGeometry(main).topLeft();
        QPoint moved;
        [&] {
            QCOMPARE(swaymsg(QStringLiteral("[title=\"ZARN-ON-V2\"] move position 300 200")), 0);
            QVERIFY2(x11test::waitFor([&] {
                         moved = x->clientGeometry(main).topLeft();
                         return moved != started && QRect(300, 200, 40, 60).contains(moved);
                     }),
                     "sway did not move the window");
            QTest::qWait(500);
        }();
        return moved;
    }

private slots:
    void init() {
        x = std::make_unique<XClient>();
        run = std::make_unique<x11test::ProgramRun>(QStringLiteral(ZARN_INSTALLED_PROGRAM));
        run->process().setProcessChannelMode(QProcess::SeparateChannels);
        if (qgetenv("ZARN_START_AT_LOGIN") == "1")
            run->startAtLogin(QStringLiteral(ZARN_INSTALLED_ENTRY));
        else
            run->start();
        main = run->waitForMainWindow(*x);
        QVERIFY2(main, "no main window through Xwayland");
        // The messages were written before the window was mapped: they are in the pipe.
        while (run->process().waitForReadyRead(100)) {
        }
        messages = QString::fromUtf8(run->process().readAllStandardError());
    }
    void cleanup() {
        run.reset();
        x.reset();
    }

    // The window comes up through Xwayland, and what the session keeps from the program is
    // said once, and only where it is so (the cases are the test's environment).
    void startsAndSaysWhatTheSessionLacks() {
        QVERIFY(x->viewable(main));
        const auto expected = [](const char *name) { return qgetenv(name) == "1" ? 1 : 0; };
        QCOMPARE(messages.count("lets the program give it no keyboard input"),
                 expected("ZARN_EXPECT_NO_KEY_INPUT"));
        QCOMPARE(messages.count("no always-on-top state"), expected("ZARN_EXPECT_NO_TOPMOST"));
        QCOMPARE(messages.count("carries Num Lock"), expected("ZARN_EXPECT_NO_NUM_LOCK_KEY"));
    }

    // The user logs out of sway (swaymsg exit), which ends Xwayland under the program: the
    // position the window was moved to is saved all the same. The test's toolkit has no
    // display of its own here (offscreen), so the display's end does not end the test.
    void theSessionsEndSavesThePosition() {
        const QPoint moved = moveWithSway();
        if (QTest::currentTestFailed())
            return;
        // sway tells no frame: the corner is the client's less the standard frame, as the
        // window is placed.
        x.reset();                       // before its display goes
        swaymsg(QStringLiteral("exit")); // sway ends before it answers
        QVERIFY(run->waitForExit().has_value());
        QVERIFY2(run->readSettings().contains(QStringLiteral("MAIN-Left=%1\nMAIN-Top=%2\n")
                                                  .arg((moved.x() - 4) * 15)
                                                  .arg((moved.y() - 20) * 15)),
                 qPrintable(run->readSettings()));
    }

    // sway puts the windows of Xwayland where it likes: a window left where sway put it
    // stores what it was given, so the position the user last chose is kept; a window the
    // user moved stores where it was moved to.
    void aPlaceSwayChoseIsNotStored() {
        const auto close = [&] {
            QCOMPARE(swaymsg(QStringLiteral("[title=\"ZARN-ON-V2\"] kill")), 0);
            QCOMPARE(run->waitForExit(), std::optional<int>(0));
        };
        const auto restart = [&] {
            run->start();
            main = run->waitForMainWindow(*x);
            QVERIFY(main);
            QTest::qWait(500); // sway's own placement done
        };
        QTest::qWait(500);
        close();
        QCOMPARE(run->readSettings(), QStringLiteral("[General]\nMAIN-Left=1000\nMAIN-Top=1000\n"));

        restart();
        const QPoint moved = moveWithSway();
        if (QTest::currentTestFailed())
            return;
        close();
        const QString stored = QStringLiteral("[General]\nMAIN-Left=%1\nMAIN-Top=%2\n")
                                   .arg((moved.x() - 4) * 15)
                                   .arg((moved.y() - 20) * 15);
        QCOMPARE(run->readSettings(), stored);

        restart();
        close();
        QCOMPARE(run->readSettings(), stored);
    }

    // A whole heartbeat: when it runs out the compositor sees input, a Wayland client's Num
    // Lock goes on and comes back off, and the program does not take the beat for unseen.
    void heartbeatReachesTheCompositor() {
        Probe keyboard({"numlock"});
        QVERIFY2(keyboard.next("focus"), "the keyboard client never had the focus");
        QVERIFY(keyboard.next("numlock off"));
        Probe idle({"idle", "5000"});
        QVERIFY(idle.next("idle"));
        QVERIFY2(idle.next("resumed", 320000), "no input reached the compositor in 320 s");
        QVERIFY(keyboard.next("numlock on"));
        QVERIFY(keyboard.next("numlock off"));
        QVERIFY(run->process().state() == QProcess::Running);
        // The program's own check saw the beat too.
        run->process().waitForReadyRead(1000);
        const QString said = QString::fromUtf8(run->process().readAllStandardError());
        QVERIFY2(!said.contains("did not see"), qPrintable(said));
    }
};

QTEST_MAIN(TestWaylandProgram)
#include "test_wayland_program.moc"
