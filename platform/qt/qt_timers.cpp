/*
 * Drives interval timers from QObject timer events: reschedule() replaces the toolkit's timer with
 * one that fits the current state, and timerEvent() passes its ticks on to fire().
 */
#include "platform/qt/qt_timers.h"

#include <QObject>
#include <QTimerEvent>

namespace platform::qt {
namespace {

class QtIntervalTimer final : public QObject, public IntervalTimer {
public:
    QtIntervalTimer(const QString &name, bool enabled) : IntervalTimer(name, enabled) {
        setObjectName(name);
    }
    ~QtIntervalTimer() override {
        if (id_)
            killTimer(id_);
    }

protected:
    void reschedule() override {
        if (id_)
            killTimer(id_);
        // Zero stands for no toolkit timer, so the destructor and the next reschedule() then have
        // nothing to kill.
        id_ = running() ? startTimer(interval(), Qt::PreciseTimer) : 0;
    }
    void timerEvent(QTimerEvent *event) override {
        if (event->timerId() == id_)
            fire();
    }

private:
    int id_ = 0;
};

} // namespace

std::unique_ptr<IntervalTimer> QtTimerFactory::createTimer(const QString &name, bool enabled) {
    return std::make_unique<QtIntervalTimer>(name, enabled);
}

} // namespace platform::qt
