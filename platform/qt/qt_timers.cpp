#include "platform/qt/qt_timers.h"

#include "platform/qt/application.h"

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
        id_ = running() ? startTimer(interval(), Qt::PreciseTimer) : 0;
    }
    void timerEvent(QTimerEvent *event) override {
        // Once an error has escaped, no handler runs again while the program ends.
        if (event->timerId() == id_ && !Application::failed())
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
