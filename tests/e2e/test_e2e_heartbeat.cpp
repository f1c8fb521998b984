// A full heartbeat as a user sees it: about five minutes after the start the panel turns cyan,
// 750 ms later green, 750 ms later black, and Num Lock ends as it began, with the X idle
// counter reset at both taps, which the program's own check sees.
//
// The taps' times come from the server's idle counter, which dates the last input itself, so
// the gap between them is exact however late the test reads it; the panel's colours are dated
// between the samples around each change.

#include "support/span.h"
#include "support/x11_support.h"

#include <QElapsedTimer>
#include <QTest>

using namespace x11test;

namespace {

// The panel's colour beside the lamps.
QColor panelColour(const XClient &x, XWindow w) {
    return grab(clientRect(x, w, 150, 270, 30, 30)).pixelColor(0, 0);
}

QString text(Span s) {
    return QStringLiteral("[%1, %2] ms").arg(s.from).arg(s.to);
}

// The program's own lateness allowed between its taps, each dated by the server: a wrong gap
// (850 ms for 750) is well outside it. A colour is dated by the screen, drawn by a server as
// busy as the machine.
constexpr qint64 tapLateness = 90, drawLateness = 150;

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
        // The countdown started with the window's load: after the start, before it was seen.
        const qint64 seen = clock.elapsed();

        struct Change {
            Span at;
            QColor colour;
        };
        std::vector<Change> panel{{{0, seen}, panelColour(x, w)}};
        // Each input the server has had since the start, dated by its idle counter (whole
        // milliseconds, so one either way).
        std::vector<Span> inputs;
        Span lastInput{0, seen};
        Span lastGrab{seen, seen};
        while (clock.elapsed() < 306000) {
            const qint64 before = clock.elapsed();
            const auto idle = qint64(x.idleMilliseconds());
            const qint64 between = clock.elapsed();
            const QColor c = panelColour(x, w);
            const Span grabbed{between, clock.elapsed()};
            const Span input{before - idle - 1, between - idle + 1};
            if (input.from > lastInput.to)
                inputs.push_back(input);
            lastInput = input;
            if (c != panel.back().colour)
                panel.push_back({changedBetween(lastGrab, grabbed), c});
            lastGrab = grabbed;
            QTest::qWait(20);
        }
        QCOMPARE(panel.size(), std::size_t(4));
        QCOMPARE(panel[0].colour, QColor(0, 0, 0));
        QCOMPARE(panel[1].colour, QColor(0, 255, 255));
        QCOMPARE(panel[2].colour, QColor(0, 255, 0));
        QCOMPARE(panel[3].colour, QColor(0, 0, 0));
        // The countdown's five minutes and a second, with a timer's lateness each second.
        QVERIFY2(allows(interval(panel[0].at, panel[1].at), 301000, 3000),
                 qPrintable(text(panel[1].at)));
        // The idle counter dropped at both taps and at no other time.
        QCOMPARE(inputs.size(), std::size_t(2));
        const Span gap = interval(inputs[0], inputs[1]);
        QVERIFY2(allows(gap, 750, tapLateness), qPrintable(text(gap)));
        // The restart's cyan drawn late makes the time to the first tap look shorter, never
        // longer.
        const Span restartToTap = interval(panel[1].at, inputs[0]);
        QVERIFY2(allowsWithin(restartToTap, 750 - drawLateness, 750 + tapLateness),
                 qPrintable(text(restartToTap)));
        // Each colour came with its tap.
        for (int tap : {0, 1}) {
            const Span colourAfterTap = interval(inputs[tap], panel[2 + tap].at);
            QVERIFY2(allowsWithin(colourAfterTap, -tapLateness, drawLateness),
                     qPrintable(text(colourAfterTap)));
        }
        QCOMPARE(x.numLockOn(), numLockBefore);
        // The program's own check of the beat saw it too.
        const QString said = QString::fromUtf8(run.process().readAllStandardError());
        QVERIFY2(!said.contains("did not see"), qPrintable(said));
    }
};

QTEST_MAIN(TestEndToEndHeartbeat)
#include "test_e2e_heartbeat.moc"
