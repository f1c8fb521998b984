// The real timer backends keep the window's timer model: a disabled timer and an interval of 0
// never fire, an enabled one fires again and again on the UI thread until it is disabled.

#include "platform/linux/timerfd_timers.h"
#include "platform/qt/qt_timers.h"

#include <QTest>
#include <QThread>

Q_DECLARE_METATYPE(platform::TimerFactory *)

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

    void aHandlerCanSwitchTimers_data() { backends(); }
    void aHandlerCanSwitchTimers() {
        // The sweep's pattern: each timer enables the next and disables itself.
        QFETCH(platform::TimerFactory *, factory);
        auto first = factory->createTimer("first", true);
        auto second = factory->createTimer("second", false);
        QStringList order;
        first->onTimer([&] {
            order << "first";
            second->setEnabled(true);
            first->setEnabled(false);
        });
        second->onTimer([&] {
            order << "second";
            first->setEnabled(true);
            second->setEnabled(false);
        });
        first->setInterval(5);
        second->setInterval(5);
        QTRY_VERIFY(order.size() >= 6);
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(order[i], i % 2 ? QStringLiteral("second") : QStringLiteral("first"));
    }
};

QTEST_MAIN(TestIntervalTimers)
#include "test_interval_timers.moc"
