// A full heartbeat as a user sees it: about five minutes after the start the panel turns cyan,
// 750 ms later green, 750 ms later black, and Num Lock ends as it began, with the X idle
// counter reset at both taps, which the program's own check sees.

#include "support/x11_support.h"

#include <QElapsedTimer>
#include <QTest>

using namespace x11test;

namespace {

// The panel's colour beside the lamps.
QColor panelColour(const XClient &x, XWindow w) {
    return grab(clientRect(x, w, 150, 270, 30, 30)).pixelColor(0, 0);
}

} // namespace

class TestEndToEndHeartbeat : public QObject {
    Q_OBJECT

private slots:
    void aFullHeartbeat() {
        XClient x;
        const bool numLockBefore = x.numLockOn();
        ProgramRun run;
        run.process().setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);

        struct Change {
            qint64 at;
            QColor colour;
        };
        std::vector<Change> panel{{0, panelColour(x, w)}};
        std::vector<qint64> idleResets;
        unsigned long lastIdle = x.idleMilliseconds();
        while (clock.elapsed() < 306000) {
            const QColor c = panelColour(x, w);
            if (c != panel.back().colour)
                panel.push_back({clock.elapsed(), c});
            const unsigned long idle = x.idleMilliseconds();
            if (idle + 500 < lastIdle)
                idleResets.push_back(clock.elapsed());
            lastIdle = idle;
            QTest::qWait(20);
        }
        QCOMPARE(panel.size(), std::size_t(4));
        QCOMPARE(panel[0].colour, QColor(0, 0, 0));
        QCOMPARE(panel[1].colour, QColor(0, 255, 255));
        QCOMPARE(panel[2].colour, QColor(0, 255, 0));
        QCOMPARE(panel[3].colour, QColor(0, 0, 0));
        QVERIFY2(std::abs(panel[1].at - 301000) < 3000, qPrintable(QString::number(panel[1].at)));
        QVERIFY(std::abs(panel[2].at - panel[1].at - 750) < 150);
        QVERIFY(std::abs(panel[3].at - panel[2].at - 750) < 150);
        QCOMPARE(x.numLockOn(), numLockBefore);
        // The idle counter dropped at both taps and at no other time.
        QCOMPARE(idleResets.size(), std::size_t(2));
        QVERIFY(std::abs(idleResets[0] - panel[2].at) < 200);
        QVERIFY(std::abs(idleResets[1] - panel[3].at) < 200);
        // The program's own check of the beat saw it too.
        const QString said = QString::fromUtf8(run.process().readAllStandardError());
        QVERIFY2(!said.contains("did not see"), qPrintable(said));
    }
};

QTEST_MAIN(TestEndToEndHeartbeat)
#include "test_e2e_heartbeat.moc"
