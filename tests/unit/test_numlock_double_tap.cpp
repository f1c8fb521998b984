// The Num Lock double tap on the virtual clock: the timeline of panel colours and timer states,
// one shell object per tap, each timer once per double tap, a failing tap stopping where it
// failed, and a close between the taps sending the second one.

#include "scanner_window/zarn_on_main.h"
#include "support/main_window_fixture.h"
#include "support/thrown.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// In virtual milliseconds, 301000. The expected texts below spell out times derived from it, such
// as 301750, and have to change with it.
constexpr qint64 restart = 301 * 1000; // the first heartbeat restart, from the load step

// A colour other than these three comes out as its number in hex, so an unexpected one can still
// be told from a failed comparison.
QString colourName(Colour c) {
    return c == colours::black   ? QStringLiteral("black")
           : c == colours::cyan  ? QStringLiteral("cyan")
           : c == colours::green ? QStringLiteral("green")
                                 : QString::number(c.bgr, 16);
}

} // namespace

// Follows the double tap from the heartbeat restart on: 750 ms later NUMLOCK_TIMER_1 sends the
// first key and enables NUMLOCK_TIMER_2, which sends the second after another 750 ms. The tests
// move the virtual clock to chosen times and compare state(), a one-line picture of panel, timers
// and shell. QObject has to stay the first base class, as moc requires.
class TestNumLockDoubleTap : public QObject, MainWindowFixture {
    Q_OBJECT

    // Panel, the enabled Num Lock timers, keys sent and shell objects made and alive.
    QString state() const {
        QStringList enabled;
        for (const IntervalTimer *t :
             {window->NUMLOCK_TIMER_1.get(), window->NUMLOCK_TIMER_2.get()})
            if (t->enabled())
                enabled << t->name();
        // After the first tap this reads "green [NUMLOCK_TIMER_2] sent 1, shells 1 made 0 alive";
        // with neither timer enabled the brackets are empty.
        return QStringLiteral("%1 [%2] sent %3, shells %4 made %5 alive")
            .arg(colourName(window->ZARN_BACKGROUND_LABEL->backColor()), enabled.join(' '))
            .arg(test->shell.sent.size())
            .arg(test->shell.created)
            .arg(test->shell.alive);
    }
    // The clock takes a distance, the tests think in times since the load step. Callers have to
    // pass times in ascending order.
    void advanceTo(qint64 at) { test->clock.advance(at - test->clock.now()); }

private slots:
    void init() { makeMainWindow(Stage::loaded); }
    void cleanup() { dropMainWindow(); }

    void theTimelineOfOneDoubleTap() {
        QStringList atSend;
        // Takes the picture from inside the tap, before the key is counted as sent. The hook
        // refers to a local list, so no tap may be pending when the method ends; the last time
        // below lies well past the second tap.
        test->shell.onSend = [&] { atSend << state(); };
        QStringList seen;
        // Each change is looked at one millisecond before it is due and at the moment itself; the
        // last time shows that nothing repeats.
        for (qint64 at : {restart - 1, restart, restart + 749, restart + 750, restart + 1000,
                          restart + 1499, restart + 1500, restart + 10000}) {
            advanceTo(at);
            seen << QStringLiteral("%1: %2").arg(at).arg(state());
        }
        QCOMPARE(seen, (QStringList{
                           "300999: black [] sent 0, shells 0 made 0 alive",
                           "301000: cyan [NUMLOCK_TIMER_1] sent 0, shells 0 made 0 alive",
                           "301749: cyan [NUMLOCK_TIMER_1] sent 0, shells 0 made 0 alive",
                           "301750: green [NUMLOCK_TIMER_2] sent 1, shells 1 made 0 alive",
                           "302000: green [NUMLOCK_TIMER_2] sent 1, shells 1 made 0 alive",
                           "302499: green [NUMLOCK_TIMER_2] sent 1, shells 1 made 0 alive",
                           "302500: black [] sent 2, shells 2 made 0 alive",
                           "311000: black [] sent 2, shells 2 made 0 alive",
                       }));
        // Inside the handlers: the first tap colours the panel before it sends, the second
        // sends before it colours; each sends through a shell of its own, switching the
        // timers only afterwards.
        QCOMPARE(atSend, (QStringList{
                             "green [NUMLOCK_TIMER_1] sent 0, shells 1 made 1 alive",
                             "green [NUMLOCK_TIMER_2] sent 1, shells 2 made 1 alive",
                         }));
        QCOMPARE(test->shell.sent, (QStringList{"{NUMLOCK}", "{NUMLOCK}"}));
        QCOMPARE(window->NUMLOCK_TIMER_1->interval(), 750);
        QCOMPARE(window->NUMLOCK_TIMER_2->interval(), 750);

        // The journal is not cleared here, so the load step's writes come first. The first tap
        // enables the second timer before it disables its own, so one of the two is enabled
        // throughout the double tap.
        const QStringList timerWrites =
            test->journal.entries.filter(QRegularExpression("^NUMLOCK_TIMER_.\\.Enabled"));
        QCOMPARE(timerWrites, (QStringList{
                                  "NUMLOCK_TIMER_1.Enabled=false", // the load step
                                  "NUMLOCK_TIMER_2.Enabled=false",
                                  "NUMLOCK_TIMER_1.Enabled=true", // the restart
                                  "NUMLOCK_TIMER_2.Enabled=true", // the first tap
                                  "NUMLOCK_TIMER_1.Enabled=false",
                                  "NUMLOCK_TIMER_2.Enabled=false", // the second tap
                              }));
    }

    void eachTimerFiresOncePerDoubleTap() {
        // 908000 ms: restarts at 301000, 602000 and 903000, each with taps 750 and 1500 ms later.
        // The last one, at 904500, is well inside.
        advanceTo(3 * restart + 5000);
        QStringList numLockFirings;
        for (const auto &f : test->clock.firings())
            if (f.timer.startsWith("NUMLOCK_TIMER_"))
                numLockFirings << QStringLiteral("%1 at %2").arg(f.timer).arg(f.at);
        QCOMPARE(numLockFirings, (QStringList{
                                     "NUMLOCK_TIMER_1 at 301750",
                                     "NUMLOCK_TIMER_2 at 302500",
                                     "NUMLOCK_TIMER_1 at 602750",
                                     "NUMLOCK_TIMER_2 at 603500",
                                     "NUMLOCK_TIMER_1 at 903750",
                                     "NUMLOCK_TIMER_2 at 904500",
                                 }));
        QCOMPARE(state(), "black [] sent 6, shells 6 made 0 alive");
    }

    void theSecondTapCountsFromTheEndOfTheFirst() {
        // A key request that takes 40 ms delays the second tap by as much.
        int sends = 0;
        // Just the first request is slow; a delay in the second would not move the timer looked at
        // here.
        test->shell.onSend = [&] {
            if (++sends == 1)
                test->clock.stall(40);
        };
        advanceTo(restart + 2000);
        std::vector<qint64> at;
        for (const auto &f : test->clock.firings())
            if (f.timer == "NUMLOCK_TIMER_2")
                at.push_back(f.at);
        // 302540 ms. The second timer is enabled when the first request has returned, so its 750
        // ms start after the 40. The one-element list also proves that it fired once.
        QCOMPARE(at, std::vector<qint64>{restart + 750 + 40 + 750});
    }

    void aFailingTapStopsAtThatStep_data() {
        QTest::addColumn<bool>("inSecondTap");
        QTest::addColumn<bool>("failCreate");
        QTest::addColumn<QString>("left");
        // The panel is already green because the first tap colours it before asking for a shell.
        // In the second tap the colour comes after sending, so a failure there leaves green as
        // well.
        QTest::newRow("first tap, no shell")
            << false << true << "green [NUMLOCK_TIMER_1] sent 0, shells 0 made 0 alive";
        QTest::newRow("first tap, key refused")
            << false << false << "green [NUMLOCK_TIMER_1] sent 0, shells 1 made 0 alive";
        QTest::newRow("second tap, no shell")
            << true << true << "green [NUMLOCK_TIMER_2] sent 1, shells 1 made 0 alive";
        QTest::newRow("second tap, key refused")
            << true << false << "green [NUMLOCK_TIMER_2] sent 1, shells 2 made 0 alive";
    }
    void aFailingTapStopsAtThatStep() {
        QFETCH(bool, inSecondTap);
        QFETCH(bool, failCreate);
        QFETCH(QString, left);
        // Moves up to the step before the tap under test. For the second tap the first has to
        // succeed, so the failure is switched on only after it.
        advanceTo(restart + (inSecondTap ? 750 : 0));
        (failCreate ? test->shell.failCreate : test->shell.failSend) = true;
        const qint64 due = restart + (inSecondTap ? 1500 : 750);
        // The exception passes through the clock to the caller, so the extra second is never
        // reached and the clock stands at the time the tap was due.
        const QString error = thrownMessage([&] { advanceTo(due + 1000); });
        QVERIFY2(!error.isEmpty(), "the failure did not reach the caller");
        QCOMPARE(test->clock.now(), due);
        QCOMPARE(state(), left);
    }

    void closingBetweenTheTapsSendsTheSecond_data() {
        QTest::addColumn<qint64>("closeAt");
        QTest::addColumn<QStringList>("unload");
        const QStringList save{"write VT-ZARN-ON/MAIN-Left=1000", "write VT-ZARN-ON/MAIN-Top=1000"};
        QTest::newRow("idle") << qint64(5000) << save;
        // Here NUMLOCK_TIMER_1 is enabled but nothing has been sent. Sending one key at close
        // would leave Num Lock switched over, so none is expected.
        QTest::newRow("armed, no tap yet") << restart + 100 << save;
        QTest::newRow("between the taps")
            << restart + 1000 << (QStringList{"SendKeys {NUMLOCK}"} << save);
        QTest::newRow("after the double tap") << restart + 2000 << save;
    }
    void closingBetweenTheTapsSendsTheSecond() {
        QFETCH(qint64, closeAt);
        QFETCH(QStringList, unload);
        // Puts the key request into the same journal as the settings writes, so that their order
        // can be compared.
        test->shell.onSend = [&] { test->journal.add("SendKeys {NUMLOCK}"); };
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        advanceTo(closeAt);
        const int sentBefore = int(test->shell.sent.size());
        test->journal.entries.clear();

        window->close();
        // The pending tap goes out before the position is saved; Num Lock ends as it began.
        QCOMPARE(test->journal.entries.filter(QRegularExpression("^(SendKeys|write) ")), unload);
        // Each request switches Num Lock over, so an even total leaves it as it was.
        QCOMPARE(int(test->shell.sent.size()) % 2, 0);
        // Two of the expected entries are the position writes, the rest are keys: 3 - 2 = 1
        // between the taps, 0 in the other rows.
        QCOMPARE(int(test->shell.sent.size()) - sentBefore, int(unload.size()) - 2);
        QCOMPARE(test->shell.alive, 0);
        // True for the row between the taps alone: the second tap sent at close also turns the
        // panel black, as the timed one does.
        if (sentBefore == 1)
            QCOMPARE(window->ZARN_BACKGROUND_LABEL->backColor(), colours::black);
        QVERIFY(!window->NUMLOCK_TIMER_1->enabled());
        QVERIFY(!window->NUMLOCK_TIMER_2->enabled());

        test->clock.clearFirings();
        // 602 seconds, long enough for another restart and its double tap if a timer had outlived
        // the close.
        test->clock.advance(2 * restart);
        QVERIFY(test->clock.firings().empty());
        QCOMPARE(int(test->shell.sent.size()) - sentBefore, int(unload.size()) - 2);
    }
};

QTEST_MAIN(TestNumLockDoubleTap)
#include "test_numlock_double_tap.moc"
