// The program as a user runs it, observed from outside.

#include "support/sweep.h"
#include "support/x11_support.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace x11test;

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void firstStart() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        // The dark row, or lamp 1 already: the first step comes 100 ms after the load.
        const QString first = lampRow(x, w);
        QVERIFY2(first == "......." || first == "R......", qPrintable(first));
        QTRY_COMPARE(x.frameGeometry(w), QRect(67, 67, 153, 116));
        QCOMPARE(run.readSettings(), QString()); // a start writes nothing
        // The focus is on About: the key that presses a focused button opens it.
        QTRY_COMPARE(x.activeWindow(), w);
        x.key("space");
        QVERIFY(x.waitForClient("VANTREL - ZARN-ON-V2"));
    }

    void theAboutWindowRemembersWhereItWasClosed() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        const QRect button = clientRect(x, w, zarnAboutButton);
        x.click(button.center());
        auto about = x.waitForClient("VANTREL - ZARN-ON-V2");
        QVERIFY(about);
        QTRY_COMPARE(x.frameGeometry(*about).topLeft(), QPoint(67, 67));
        x.moveFrame(*about, QPoint(420, 160));
        QTRY_COMPARE(x.frameGeometry(*about).topLeft(), QPoint(420, 160));
        // OK has the focus: Return presses it.
        x.activate(*about);
        QTRY_COMPARE(x.activeWindow(), *about);
        x.key("Return");
        QTRY_VERIFY(!x.viewable(*about));
        QVERIFY(run.readSettings().contains("ABOUT-Left=6300\n"));
        QVERIFY(run.readSettings().contains("ABOUT-Top=2400\n"));

        x.click(button.center());
        about = x.waitForClient("VANTREL - ZARN-ON-V2");
        QVERIFY(about);
        QTRY_COMPARE(x.frameGeometry(*about).topLeft(), QPoint(420, 160));
    }

    void theLampsSweepThreeCycles() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        const auto samples = sampleRows([&] { return lampRow(x, w); }, 10000, 3 * 16 + 1);
        for (const RowSample &s : samples)
            QVERIFY2(!s.row.contains('?') && s.row.count('R') <= 1, qPrintable(s.row));
        QVERIFY2(changes(samples) >= 3 * 16, qPrintable(rows(samples)));
        const QString fault = sweepFault(samples);
        QVERIFY2(fault.isEmpty(), qPrintable(fault + ": " + rows(samples)));
    }

    // The lamps reach the screen without the toolkit's copy of the window's image; once
    // covered and shown again, the row is what the sweep holds, and the sweep goes on from it.
    void anUncoveredLampRowShowsTheSweep() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        // Above every managed window, the program's topmost one too, until it goes.
        const XWindow cover =
            x.createCover(clientRect(x, w, zarnLampRow).adjusted(-40, -40, 40, 40));
        QVERIFY(waitFor([&] { return lampRow(x, w).contains('?'); }));
        QTest::qWait(300); // steps drawn while the row cannot be seen
        QVERIFY(lampRow(x, w).contains('?'));
        x.destroyWindow(cover);
        QVERIFY(waitFor([&] { return !lampRow(x, w).contains('?'); }));
        const auto samples = sampleRows([&] { return lampRow(x, w); }, 1200);
        for (const RowSample &s : samples)
            QVERIFY2(!s.row.contains('?') && s.row.count('R') <= 1, qPrintable(s.row));
        const QString fault = sweepFault(samples);
        QVERIFY2(fault.isEmpty(), qPrintable(fault + ": " + rows(samples)));
    }

    void theCountdownChangesOnceASecond() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        const QRect box = clientRect(x, w, zarnCountdownBox);
        QElapsedTimer clock;
        clock.start();
        QImage last = grab(box);
        Span lastGrab{0, clock.elapsed()};
        std::vector<Span> changedAt;
        while (clock.elapsed() < 6500) {
            const qint64 from = clock.elapsed();
            const QImage now = grab(box);
            const Span grabbed{from, clock.elapsed()};
            if (now != last) {
                changedAt.push_back(changedBetween(lastGrab, grabbed));
                last = now;
            }
            lastGrab = grabbed;
            QTest::qWait(5);
        }
        // Whole seconds between the changes seen, one each unless the test itself stalled; a
        // change drawn late on a loaded machine is allowed for, a slow second adds up.
        const auto shown = [](Span s) {
            return QStringLiteral("%1 to %2 ms").arg(s.from).arg(s.to);
        };
        qint64 seconds = 0;
        for (std::size_t i = 1; i < changedAt.size(); ++i) {
            const Span gap = interval(changedAt[i - 1], changedAt[i]);
            const qint64 whole = std::max<qint64>(1, std::llround((gap.from + gap.to) / 2000.0));
            QVERIFY2(allows(gap, whole * 1000, 150), qPrintable(shown(gap)));
            seconds += whole;
        }
        QVERIFY2(seconds >= 5 && seconds <= 6, qPrintable(QString::number(seconds)));
        const Span all = interval(changedAt.front(), changedAt.back());
        QVERIFY2(allows(all, seconds * 1000, 150), qPrintable(shown(all)));
    }

    void staysAboveAnotherProgramsTopmostWindow() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        // The program activates its window once it has seen it mapped, which on a loaded
        // machine comes after the manager has shown it: the other window comes to the front
        // after that, as a user's would.
        QVERIFY(x.ping(w));
        QTRY_COMPARE(x.activeWindow(), w);
        XClient other;
        const XWindow pinned = other.createWindow("pinned", QRect(40, 40, 300, 200), true);
        other.activate(pinned);
        QTRY_COMPARE(x.activeWindow(), pinned);
        QVERIFY(x.atomNames(pinned, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"));
        const XWindow focus = x.inputFocus();

        auto above = [&] {
            const auto order = x.stacking();
            const auto main = std::find(order.begin(), order.end(), w);
            const auto rival = std::find(order.begin(), order.end(), pinned);
            return main != order.end() && rival != order.end() && main > rival;
        };
        const auto seen = [&] {
            QStringList order;
            for (const XWindow s : x.stacking())
                order << (s == w ? "ours" : s == pinned ? "pinned" : QString::number(s, 16));
            return QStringLiteral("stacking %1; ours %2; pinned %3; active %4")
                .arg(order.join(' '), x.atomNames(w, "_NET_WM_STATE").join(','),
                     x.atomNames(pinned, "_NET_WM_STATE").join(','))
                .arg(x.activeWindow() == w ? QStringLiteral("ours") : QStringLiteral("not ours"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(above(), qPrintable(seen()), 2500);
        QVERIFY(x.atomNames(w, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"));
        QVERIFY(!x.atomNames(pinned, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"));
        QCOMPARE(x.activeWindow(), pinned);
        QCOMPARE(x.inputFocus(), focus);
    }

    void aValueThatIsNoNumberIsReportedAndEndsTheProgram() {
        XClient x;
        ProgramRun run;
        const QString settings = "[General]\nMAIN-Left=1500\nMAIN-Top=12ab\n";
        run.writeSettings(settings);
        run.start();
        const auto box = x.waitForClient("VT-ZARN-ON");
        QVERIFY(box);
        QVERIFY(x.clients().size() == 1); // the main window never appeared
        // The message box gives its text to the clipboard, as any message box does.
        x.activate(*box);
        QTRY_COMPARE(x.activeWindow(), *box);
        x.key("ctrl+c");
        QTRY_VERIFY(QGuiApplication::clipboard()->text().contains("\"MAIN-Top\""));
        const QString message = QGuiApplication::clipboard()->text();
        QVERIFY2(message.contains("\"12ab\"") && message.contains(run.settingsFile()),
                 qPrintable(message));
        x.key("Return");
        const auto status = run.waitForExit();
        QVERIFY(status.has_value());
        QVERIFY(*status != 0);
        QCOMPARE(run.readSettings(), settings);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_e2e.moc"
