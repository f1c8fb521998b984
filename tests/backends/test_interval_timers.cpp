// The real timer backends keep the window's timer model: a disabled timer and an interval of 0
// never fire, an enabled one fires again and again on the UI thread until it is disabled, each
// on the grid of the interval it was started with, and enabling a disabled timer starts a fresh
// interval. Bounds on real time are loose enough for a loaded machine, and a timer that fires a
// period late breaks them.

#include "platform/linux/timerfd_timers.h"
#include "platform/qt/qt_timers.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/timerfd.h>
#include <vector>

// The kernel as it answers while refused is set: a timer it will not set.
static std::atomic<bool> refused{false};
extern "C" int timerfd_settime(int fd, int flags, const itimerspec *value, itimerspec *old) {
    if (refused) {
        errno = EINVAL;
        return -1;
    }
    using Real = int (*)(int, int, const itimerspec *, itimerspec *);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "timerfd_settime"));
    return real(fd, flags, value, old);
}

Q_DECLARE_METATYPE(platform::TimerFactory *)

namespace {

// Milliseconds since the clock was started, fractions included.
double at(const QElapsedTimer &clock) {
    return clock.nsecsElapsed() / 1e6;
}

// How late each firing came against the grid of an interval started at `start`; a firing came
// early when the value is negative.
std::vector<double> lateness(const std::vector<double> &firings, double start, int interval) {
    std::vector<double> late;
    for (std::size_t k = 0; k < firings.size(); ++k)
        late.push_back(firings[k] - (start + double(k + 1) * interval));
    return late;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

class TestIntervalTimers : public QObject {
    Q_OBJECT

    platform::qt::QtTimerFactory qtTimers;
    platform::TimerFdFactory timerFds;

    void backends() {
        QTest::addColumn<platform::TimerFactory *>("factory");
        QTest::newRow("toolkit timers") << static_cast<platform::TimerFactory *>(&qtTimers);
        QTest::newRow("timer fds") << static_cast<platform::TimerFactory *>(&timerFds);
    }

private slots:
    void firesUntilDisabled_data() { backends(); }
    void firesUntilDisabled() {
        QFETCH(platform::TimerFactory *, factory);
        auto timer = factory->createTimer("t", true);
        int fired = 0;
        bool onUiThread = true;
        timer->onTimer([&] {
            ++fired;
            onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
        });
        QTest::qWait(50);
        QCOMPARE(fired, 0); // created with interval 0
        timer->setInterval(10);
        QTRY_VERIFY(fired >= 3);
        QVERIFY(onUiThread);
        timer->setEnabled(false);
        const int atDisable = fired;
        QTest::qWait(60);
        QCOMPARE(fired, atDisable);
    }

    void aDisabledTimerNeverFires_data() { backends(); }
    void aDisabledTimerNeverFires() {
        QFETCH(platform::TimerFactory *, factory);
        auto timer = factory->createTimer("t", false);
        int fired = 0;
        timer->onTimer([&] { ++fired; });
        timer->setInterval(5);
        QTest::qWait(60);
        QCOMPARE(fired, 0);
        timer->setEnabled(true);
        QTRY_VERIFY(fired >= 1);
    }

    void eachTimerKeepsItsPeriodAndPhase_data() { backends(); }
    void eachTimerKeepsItsPeriodAndPhase() {
        // Several timers at once, as the program runs them: the step, the keeper and the
        // heartbeat share the loop, and on timer fds one kernel timer.
        QFETCH(platform::TimerFactory *, factory);
        const std::vector<int> intervals{40, 70, 110};
        std::vector<std::unique_ptr<IntervalTimer>> timers;
        std::vector<std::vector<double>> firings(intervals.size());
        std::vector<double> starts;
        QElapsedTimer clock;
        clock.start();
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            timers.push_back(factory->createTimer(QString::number(i), true));
            timers[i]->onTimer([&, i] { firings[i].push_back(at(clock)); });
        }
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            starts.push_back(at(clock));
            timers[i]->setInterval(intervals[i]);
        }
        QTRY_VERIFY_WITH_TIMEOUT(firings.back().size() >= 8, 10000);
        for (auto &timer : timers)
            timer->setEnabled(false);
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            const auto late = lateness(firings[i], starts[i], intervals[i]);
            const double earliest = *std::min_element(late.begin(), late.end());
            QVERIFY2(
                earliest > -0.5,
                qPrintable(QString("timer %1 fired %2 ms early").arg(intervals[i]).arg(-earliest)));
            // Half an interval: a loaded machine delays a few firings, a timer late by a period
            // or off its period is late at most of them.
            QVERIFY2(median(late) < intervals[i] / 2.0,
                     qPrintable(QString("timer %1 fired %2 ms late (median)")
                                    .arg(intervals[i])
                                    .arg(median(late))));
        }
    }

    void enablingStartsAFreshInterval_data() { backends(); }
    void enablingStartsAFreshInterval() {
        // Enabled again half an interval after it was disabled: it fires a whole interval after
        // the enabling, not on its old grid, and then on the new grid.
        QFETCH(platform::TimerFactory *, factory);
        const int interval = 60;
        auto timer = factory->createTimer("t", false);
        std::vector<double> firings;
        QElapsedTimer clock;
        clock.start();
        timer->onTimer([&] { firings.push_back(at(clock)); });
        timer->setInterval(interval);
        timer->setEnabled(true);
        QTRY_VERIFY(firings.size() >= 1);
        timer->setEnabled(false);
        QTest::qWait(interval / 2);
        firings.clear();
        const double enabled = at(clock);
        timer->setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(firings.size() >= 5, 10000);
        timer->setEnabled(false);
        const auto late = lateness(firings, enabled, interval);
        QVERIFY2(*std::min_element(late.begin(), late.end()) > -0.5,
                 qPrintable(QString("fired %1 ms before its fresh interval ended").arg(-late[0])));
        QVERIFY2(median(late) < interval / 2.0,
                 qPrintable(QString("fired %1 ms late (median)").arg(median(late))));
    }

    void aHandlerCanSwitchTimers_data() { backends(); }
    void aHandlerCanSwitchTimers() {
        // The sweep's pattern: each timer enables the next and disables itself.
        QFETCH(platform::TimerFactory *, factory);
        auto first = factory->createTimer("first", true);
        auto second = factory->createTimer("second", false);
        QStringList order;
        std::vector<double> steps;
        QElapsedTimer clock;
        clock.start();
        first->onTimer([&] {
            order << "first";
            steps.push_back(at(clock));
            second->setEnabled(true);
            first->setEnabled(false);
        });
        second->onTimer([&] {
            order << "second";
            steps.push_back(at(clock));
            first->setEnabled(true);
            second->setEnabled(false);
        });
        const int interval = 20;
        first->setInterval(interval);
        second->setInterval(interval);
        QTRY_VERIFY_WITH_TIMEOUT(order.size() >= 12, 10000);
        first->setEnabled(false);
        second->setEnabled(false);
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(order[i], i % 2 ? QStringLiteral("second") : QStringLiteral("first"));
        // Each step's successor runs an interval after the step that enabled it.
        std::vector<double> gaps;
        for (std::size_t k = 1; k < steps.size(); ++k)
            gaps.push_back(steps[k] - steps[k - 1]);
        QVERIFY2(*std::min_element(gaps.begin(), gaps.end()) > interval - 0.5,
                 qPrintable(QString("a step %1 ms after the one before")
                                .arg(*std::min_element(gaps.begin(), gaps.end()))));
        QVERIFY2(median(gaps) < interval * 1.5,
                 qPrintable(QString("steps %1 ms apart (median)").arg(median(gaps))));
    }

    // A timer that falls due while another's handler runs fires as soon as that handler
    // returns, in the same wake-up: before anything the handler left to the event loop.
    void aTimerDueDuringAHandlerFiresRightAfterIt() {
        auto slow = timerFds.createTimer("slow", true);
        auto other = timerFds.createTimer("other", true);
        QStringList order;
        slow->onTimer([&] {
            slow->setEnabled(false);
            order << "slow";
            QMetaObject::invokeMethod(
                qApp, [&] { order << "event loop"; }, Qt::QueuedConnection);
            QElapsedTimer running;
            running.start();
            while (running.elapsed() < 60) {
            }
        });
        other->onTimer([&] {
            other->setEnabled(false);
            order << "other";
        });
        slow->setInterval(20);
        other->setInterval(40); // due 20 ms into the slow handler
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 10000);
        QCOMPARE(order, (QStringList{"slow", "other", "event loop"}));
    }

    // A timer the kernel will not set is an error, not a timer that silently never fires.
    void aTimerTheKernelWillNotSetIsAnError() {
        auto timer = timerFds.createTimer("t", true);
        refused = true;
        QString message;
        try {
            timer->setInterval(10);
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        }
        refused = false;
        QCOMPARE(message, QStringLiteral("The timers could not be set: Invalid argument."));
    }
};

QTEST_MAIN(TestIntervalTimers)
#include "test_interval_timers.moc"
