// The program as a user runs it, observed from outside.

#include "support/x11_support.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>

using namespace x11test;

namespace {

QString ringRow(int step) // step 1 ... 16
{
    static const int lit[16] = {1, 2, 3, 4, 5, 6, 7, 0, 7, 6, 5, 4, 3, 2, 1, 0};
    QString row(7, '.');
    if (lit[step - 1])
        row[lit[step - 1] - 1] = 'R';
    return row;
}

bool isRingTriple(const QString &a, const QString &b, const QString &c) {
    for (int k = 1; k <= 16; ++k)
        if (ringRow(k) == a && ringRow(k % 16 + 1) == b && ringRow((k + 1) % 16 + 1) == c)
            return true;
    return false;
}

double median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : double(v[v.size() / 2]);
}

} // namespace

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
        QStringList rows{lampRow(x, w)};
        std::vector<qint64> changedAt;
        QElapsedTimer clock;
        clock.start();
        while (changedAt.size() < 3 * 16 + 1 && clock.elapsed() < 10000) {
            const QString row = lampRow(x, w);
            QVERIFY2(!row.contains('?') && row.count('R') <= 1, qPrintable(row));
            if (row != rows.last()) {
                rows << row;
                changedAt.push_back(clock.elapsed());
            }
            QTest::qWait(3);
        }
        QVERIFY(changedAt.size() > 3 * 16);
        for (int i = 1; i + 2 < rows.size(); ++i)
            QVERIFY2(isRingTriple(rows[i], rows[i + 1], rows[i + 2]),
                     qPrintable(rows.mid(i, 3).join(' ')));
        std::vector<qint64> periods;
        for (std::size_t i = 1; i < changedAt.size(); ++i)
            periods.push_back(changedAt[i] - changedAt[i - 1]);
        QVERIFY2(std::abs(median(periods) - 100) <= 10,
                 qPrintable(QString::number(median(periods))));
    }

    // The lamps reach the screen without the toolkit's copy of the window's image; once
    // covered and shown again, the row is what the sweep holds, and the sweep goes on from it.
    void anUncoveredLampRowShowsTheSweep() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        const XWindow cover =
            x.createWindow("cover", clientRect(x, w, zarnLampRow).adjusted(-40, -40, 40, 40));
        QVERIFY(waitFor([&] { return lampRow(x, w).contains('?'); }));
        QTest::qWait(300); // steps drawn while the row cannot be seen
        x.destroyWindow(cover);
        QVERIFY(waitFor([&] { return !lampRow(x, w).contains('?'); }));
        QStringList rows{lampRow(x, w)};
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1200) {
            const QString row = lampRow(x, w);
            QVERIFY2(!row.contains('?') && row.count('R') <= 1, qPrintable(row));
            if (row != rows.last())
                rows << row;
            QTest::qWait(3);
        }
        QVERIFY(rows.size() > 8);
        for (int i = 0; i + 2 < rows.size(); ++i)
            QVERIFY2(isRingTriple(rows[i], rows[i + 1], rows[i + 2]),
                     qPrintable(rows.mid(i, 3).join(' ')));
    }

    void theCountdownChangesOnceASecond() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        const QRect box = clientRect(x, w, zarnCountdownBox);
        QImage last = grab(box);
        std::vector<qint64> changedAt;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 4500) {
            const QImage now = grab(box);
            if (now != last) {
                changedAt.push_back(clock.elapsed());
                last = now;
            }
            QTest::qWait(20);
        }
        QVERIFY2(changedAt.size() >= 4 && changedAt.size() <= 5,
                 qPrintable(QString::number(changedAt.size())));
        for (std::size_t i = 1; i < changedAt.size(); ++i)
            QVERIFY(std::abs(changedAt[i] - changedAt[i - 1] - 1000) < 150);
    }

    void staysAboveAnotherProgramsTopmostWindow() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        // The program activates its window once it is mapped, which on a loaded machine can come
        // after the other window below was activated, and then ours is rightly left alone.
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
