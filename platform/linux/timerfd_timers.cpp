#include "platform/linux/timerfd_timers.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {
namespace {

class TimerFdIntervalTimer final : public IntervalTimer {
public:
    TimerFdIntervalTimer(const QString &name, bool enabled)
        : IntervalTimer(name, enabled),
          fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (fd_ < 0)
            throw std::runtime_error("The timer " + name.toStdString() +
                                     " could not be created: " + std::strerror(errno) + ".");
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        notifier_->setObjectName(name);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { expired(); });
    }
    ~TimerFdIntervalTimer() override {
        notifier_.reset();
        close(fd_);
    }

protected:
    void reschedule() override {
        // Setting the timer discards expirations not yet read.
        itimerspec period{};
        if (running()) {
            period.it_interval.tv_sec = interval() / 1000;
            period.it_interval.tv_nsec = long(interval() % 1000) * 1000000;
            period.it_value = period.it_interval;
        }
        timerfd_settime(fd_, 0, &period, nullptr);
    }

private:
    void expired() {
        std::uint64_t count = 0;
        // Late by more than an interval still fires once.
        if (read(fd_, &count, sizeof count) != sizeof count)
            return;
        fire();
    }

    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

std::unique_ptr<IntervalTimer> TimerFdFactory::createTimer(const QString &name, bool enabled) {
    return std::make_unique<TimerFdIntervalTimer>(name, enabled);
}

} // namespace platform
