// The "Auto-Beat" countdown on the virtual clock: the texts of a cycle, the restart's writes in
// their order, the rounding of the display, the precision over ten thousand cycles, and a
// region whose time separator is not a colon. The suite runs it under en_US and fi_FI.

#include "heartbeat/heartbeat_countdown.h"
#include "scanner_window/zarn_on_main.h"
#include "support/test_platform.h"

#include <QLocale>
#include <QScopeGuard>
#include <QTest>
#include <cmath>

namespace {

// A colour outside the three known ones comes out as its hex value, so a failed log comparison
// still shows which colour was there.
QString colourName(Colour c) {
    return c == colours::black   ? QStringLiteral("black")
           : c == colours::cyan  ? QStringLiteral("cyan")
           : c == colours::green ? QStringLiteral("green")
                                 : QString::number(c.bgr, 16);
}

// A timer that never fires and calls back at every property write, to see what the countdown
// had done by the time it enabled NUMLOCK_TIMER_1.
class ProbeTimer final : public IntervalTimer {
public:
    using IntervalTimer::IntervalTimer;
    // Empty until a test sets it, and calling an empty std::function throws, hence the check in
    // written().
    std::function<void(const QString &property)> onWrite;

protected:
    // Left empty so that enabling the timer arms nothing; only the flag changes, and the tests can
    // read it.
    void reschedule() override {}
    void written(const QString &property) override {
        if (onWrite)
            onWrite(property);
    }
};

// The countdown alone, on controls of its own: no sweep timers, so long runs stay fast.
struct Countdown {
    // Members are built in the order they stand: the clock comes before the timer it creates, and
    // heartbeat last, as its constructor takes the four above it. Destruction runs the other way,
    // so heartbeat goes first.
    VirtualClock clock;
    std::unique_ptr<IntervalTimer> HEARTBEAT_TIMER =
        clock.createTimer(QStringLiteral("HEARTBEAT_TIMER"), true);
    ProbeTimer NUMLOCK_TIMER_1{QStringLiteral("NUMLOCK_TIMER_1"), false};
    QLineEdit HEARTBEAT_COUNTDOWN_TEXTBOX{QStringLiteral("--:--:--")};
    ColourPatch ZARN_BACKGROUND_LABEL{QString(), colours::black, nullptr};
    HeartbeatCountdown heartbeat{*HEARTBEAT_TIMER, HEARTBEAT_COUNTDOWN_TEXTBOX,
                                 ZARN_BACKGROUND_LABEL, NUMLOCK_TIMER_1};

    // The handler captures this, so a Countdown has to stay where it was built; the tests keep it
    // as a local and never copy it.
    Countdown() {
        HEARTBEAT_TIMER->onTimer([this] { heartbeat.tick(); });
        heartbeat.setUp();
    }
    // The countdown keeps its time as a fraction of a day, and 86400 seconds make one day: 301.0 /
    // 86400 reads back as 301.
    double seconds() const { return heartbeat.HEARTBEAT_COUNTDOWN_TIME * 86400; }
};

// 00:05:00 down to 00:00:00, as the ticks of one cycle write them.
QStringList cycleTexts() {
    QStringList texts;
    // Both ends count, which gives 301 texts. For left = 299 the division gives 4 and the
    // remainder 59, each padded to two digits: 00:04:59.
    for (int left = 300; left >= 0; --left)
        texts << QStringLiteral("00:%1:%2")
                     .arg(left / 60, 2, 10, QLatin1Char('0'))
                     .arg(left % 60, 2, 10, QLatin1Char('0'));
    return texts;
}

} // namespace

// Each test builds its own clock and controls, so the tests can run in any order.
class TestHeartbeat : public QObject {
    Q_OBJECT

private slots:
    void theWindowsCountdownCyclesThroughEachTextOnce() {
        TestPlatform test;
        ZARN_ON_MAIN window(test.platform);
        QStringList written;
        QList<qint64> writtenAt;
        // Connected before load(), so a text written while loading would be recorded too and break
        // the comparison with the expected list below.
        connect(window.HEARTBEAT_COUNTDOWN_TEXTBOX, &QLineEdit::textChanged, this,
                [&](const QString &text) {
                    written << text;
                    writtenAt << test.clock.now();
                });
        window.load();

        test.clock.advance(999);
        QCOMPARE(window.HEARTBEAT_COUNTDOWN_TEXTBOX->text(), QStringLiteral("--:--:--"));
        test.clock.advance(1);
        QCOMPARE(window.HEARTBEAT_COUNTDOWN_TEXTBOX->text(), QStringLiteral("00:05:00"));

        test.clock.advance(299 * 1000);
        QCOMPARE(window.HEARTBEAT_COUNTDOWN_TEXTBOX->text(), QStringLiteral("00:00:01"));
        QCOMPARE(window.ZARN_BACKGROUND_LABEL->backColor(), colours::black);
        QVERIFY(!window.NUMLOCK_TIMER_1->enabled());

        // Tick 301 writes 00:00:00 and then 00:05:01, so the box can only show the second; the
        // zero is found in the recorded texts alone.
        test.clock.advance(1000);
        QCOMPARE(window.HEARTBEAT_COUNTDOWN_TEXTBOX->text(), QStringLiteral("00:05:01"));
        QCOMPARE(window.ZARN_BACKGROUND_LABEL->backColor(), colours::cyan);
        QVERIFY(window.NUMLOCK_TIMER_1->enabled());
        QCOMPARE(window.heartbeat().HEARTBEAT_COUNTDOWN_TIME * 86400, 301.0);

        test.clock.advance(1000);
        QCOMPARE(window.HEARTBEAT_COUNTDOWN_TEXTBOX->text(), QStringLiteral("00:05:00"));

        // Every second from 00:05:00 to 00:00:00 once and in order, one tick a second; the
        // restart text follows 00:00:00 within the same tick.
        const QStringList expected = cycleTexts() << "00:05:01"
                                                  << "00:05:00";
        QCOMPARE(written, expected);
        for (int n = 0; n < 301; ++n)
            QCOMPARE(writtenAt[n], qint64(n + 1) * 1000);
        // Index 300 holds 00:00:00 at 301000 ms, and index 301 is the restart text, which has to
        // carry the same time.
        QCOMPARE(writtenAt[301], 301000);
    }

    void theRestartWritesInItsOrder() {
        Countdown c;
        QStringList log;
        // Reads the state at the moment of the write, not after the tick, which is what makes the
        // order visible. The seconds are rounded because the repeated subtraction leaves tiny
        // remainders that would otherwise be printed.
        auto note = [&](const QString &what) {
            log << QStringLiteral("%1 at %2 s, panel %3, NUMLOCK_TIMER_1 %4")
                       .arg(what)
                       .arg(std::round(c.seconds()))
                       .arg(colourName(c.ZARN_BACKGROUND_LABEL.backColor()))
                       .arg(c.NUMLOCK_TIMER_1.enabled() ? "on" : "off");
        };
        connect(&c.HEARTBEAT_COUNTDOWN_TEXTBOX, &QLineEdit::textChanged, this,
                [&](const QString &text) { note(text); });
        c.NUMLOCK_TIMER_1.onWrite = [&](const QString &property) { note(property); };

        c.clock.advance(300 * 1000);
        // One entry for each of the 300 ticks: up to here NUMLOCK_TIMER_1 has not been written at
        // all.
        QCOMPARE(log.size(), 300);
        QCOMPARE(log.back(), "00:00:01 at 1 s, panel black, NUMLOCK_TIMER_1 off");
        log.clear();
        c.clock.advance(1000);
        // The restart text goes out while the time is still 0 and the panel black; the time and
        // the colour are both set before NUMLOCK_TIMER_1 is enabled.
        QCOMPARE(log, (QStringList{
                          "00:00:00 at 0 s, panel black, NUMLOCK_TIMER_1 off",
                          "00:05:01 at 0 s, panel black, NUMLOCK_TIMER_1 off",
                          "Enabled at 301 s, panel cyan, NUMLOCK_TIMER_1 on",
                      }));
        // The tick after the restart counts on and touches nothing else.
        log.clear();
        c.clock.advance(1000);
        QCOMPARE(log, QStringList{"00:05:00 at 300 s, panel cyan, NUMLOCK_TIMER_1 on"});
    }

    void theDisplayRoundsToTheNearestSecond_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 301.0 << "00:05:01";
        QTest::newRow("exact zero") << 0.0 << "00:00:00";
        QTest::newRow("end of a cycle, a hair above zero") << 3e-12 << "00:00:00";
        // Cutting off the fraction would show 00:00:00 here.
        QTest::newRow("a hair below a second") << 1 - 1e-9 << "00:00:01";
        QTest::newRow("a hair above a second") << 1 + 1e-9 << "00:00:01";
        // Rounding has to carry into the minutes: neither 00:00:59 nor 00:00:60 will do.
        QTest::newRow("a hair below a minute") << 60 - 1e-9 << "00:01:00";
        QTest::newRow("a hair below five minutes") << 300 - 1e-9 << "00:05:00";
        QTest::newRow("just under a half") << 7.49 << "00:00:07";
        QTest::newRow("just over a half") << 7.51 << "00:00:08";
        QTest::newRow("hours show") << 3723.0 << "01:02:03";
    }
    void theDisplayRoundsToTheNearestSecond() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(HeartbeatCountdown::formatted(seconds / 86400), text);
    }

    void theRestartTextReadsAs301Seconds() {
        QCOMPARE(HeartbeatCountdown::timeValue(QStringLiteral("00:05:01")), 301.0 / 86400);
        QCOMPARE(HeartbeatCountdown::timeValue(QStringLiteral("01:02:03")), 3723.0 / 86400);
    }

    void tenThousandCyclesRestartEvery301TicksWithinPrecision() {
        Countdown c;
        // Nothing is looked at on the screen here; without an echo the box lays out no glyphs.
        c.HEARTBEAT_COUNTDOWN_TEXTBOX.setEchoMode(QLineEdit::NoEcho);
        QList<int> restarts;
        int tick = 0;
        // Switching the timer off is itself a property write and calls this again from within; the
        // check on enabled() ends that inner call, so each restart is noted once.
        c.NUMLOCK_TIMER_1.onWrite = [&](const QString &) {
            if (!c.NUMLOCK_TIMER_1.enabled())
                return;
            restarts << tick;
            c.NUMLOCK_TIMER_1.setEnabled(false); // as the double tap does
        };
        double worst = 0;
        int worstTick = 0;
        // This handler calls heartbeat.tick() itself, so it has to take the place of the one set
        // in Countdown's constructor; with both running, the countdown would go down two seconds
        // at a time.
        c.HEARTBEAT_TIMER->onTimer([&] {
            ++tick;
            c.heartbeat.tick();
            // Tick 1 should leave 300 s and tick 300 should leave 1 s. On tick 301 inCycle is 0
            // and the restart has already happened within the tick, so 301 s is expected.
            const int inCycle = tick % 301;
            const double error = std::abs(c.seconds() - (inCycle == 0 ? 301 : 301 - inCycle));
            if (error > worst) {
                worst = error;
                worstTick = tick;
            }
        });
        constexpr int cycles = 10000;
        for (int k = 0; k < cycles; ++k) {
            c.clock.advance(301 * 1000);
            c.clock.clearFirings();
        }
        QCOMPARE(tick, cycles * 301);
        // The bound holds over all 3,010,000 ticks, so an error carried from one cycle into the
        // next would show up here.
        QVERIFY2(worst <= 1e-11,
                 qPrintable(QStringLiteral("%1 s off at tick %2").arg(worst).arg(worstTick)));

        // Checked first, since the loop below indexes restarts up to the number of cycles.
        QCOMPARE(restarts.size(), cycles);
        for (int k = 1; k <= cycles; ++k)
            if (restarts[k - 1] != 301 * k)
                QFAIL(qPrintable(
                    QStringLiteral("restart %1 came on tick %2").arg(k).arg(restarts[k - 1])));
        // The run ends on a restart tick. NoEcho hides the text from display only; text() still
        // returns it.
        QCOMPARE(c.HEARTBEAT_COUNTDOWN_TEXTBOX.text(), QStringLiteral("00:05:01"));
    }

    void aRegionWithoutColonsStillShowsColons() {
        // fi_FI writes the time as 0.05.01; the suite also runs this whole test under it.
        const QLocale finnish(QLocale::Finnish, QLocale::Finland);
        QVERIFY(!finnish.timeFormat(QLocale::ShortFormat).contains(':'));
        if (qEnvironmentVariable("LC_ALL").startsWith("fi_FI"))
            QVERIFY(!QLocale::system().timeFormat(QLocale::ShortFormat).contains(':'));
        // A default-constructed QLocale takes the current default, so this has to come before
        // setDefault().
        const QLocale before;
        QLocale::setDefault(finnish);
        // A failing QVERIFY or QCOMPARE returns from the function at once; the guard puts the
        // locale back on that path as well, so later tests don't run under Finnish.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });

        // Built after the default locale is changed, so that setUp() runs under it too.
        Countdown c;
        QStringList written;
        connect(&c.HEARTBEAT_COUNTDOWN_TEXTBOX, &QLineEdit::textChanged, this,
                [&](const QString &text) { written << text; });
        bool restarted = false;
        c.NUMLOCK_TIMER_1.onWrite = [&](const QString &) { restarted = true; };
        c.clock.advance(301 * 1000);

        QCOMPARE(written, cycleTexts() << "00:05:01");
        QVERIFY(restarted);
        QCOMPARE(c.ZARN_BACKGROUND_LABEL.backColor(), colours::cyan);
    }
};

QTEST_MAIN(TestHeartbeat)
#include "test_heartbeat.moc"
