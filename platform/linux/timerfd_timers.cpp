#include "platform/linux/timerfd_timers.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using Nanoseconds = std::int64_t;

Nanoseconds now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return Nanoseconds(t.tv_sec) * 1000000000 + t.tv_nsec;
}

class TimerFdIntervalTimer;

// The timers of one thread on one timer file descriptor, set to the earliest deadline among
// them. The sweep's ring of sixteen keeps one timer running at a time, so a step costs one
// wake-up and one reprogramming instead of a descriptor each and two settings.
class Multiplexer : public std::enable_shared_from_this<Multiplexer> {
public:
    // The calling thread's, made when its first timer is and gone with its last.
    static std::shared_ptr<Multiplexer> forThisThread() {
        thread_local std::weak_ptr<Multiplexer> current;
        auto shared = current.lock();
        if (!shared) {
            shared = std::make_shared<Multiplexer>();
            current = shared;
        }
        return shared;
    }

    Multiplexer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (fd_ < 0)
            throw std::runtime_error(std::string("The timers could not be created: ") +
                                     std::strerror(errno) + ".");
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { expired(); });
    }
    ~Multiplexer() {
        notifier_.reset();
        close(fd_);
    }
    Multiplexer(const Multiplexer &) = delete;
    Multiplexer &operator=(const Multiplexer &) = delete;

    // Due at the deadline, or not at all.
    void schedule(TimerFdIntervalTimer *timer, std::optional<Nanoseconds> deadline);

private:
    struct Armed {
        Nanoseconds deadline;
        std::uint64_t order; // of arming: equal deadlines fire as they were set
        TimerFdIntervalTimer *timer;
        bool operator<(const Armed &other) const {
            return deadline != other.deadline ? deadline < other.deadline : order < other.order;
        }
    };

    void expired();
    // The kernel timer follows the earliest deadline, set again only when that changes.
    void program();

    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Armed> armed_; // few: a linear search beats keeping them sorted
    std::uint64_t arming_ = 0;
    static constexpr Nanoseconds expiredMark = -1; // set again whatever comes next
    Nanoseconds programmed_ = 0;                   // 0: disarmed
    int dispatching_ = 0;
};

class TimerFdIntervalTimer final : public IntervalTimer {
public:
    TimerFdIntervalTimer(const QString &name, bool enabled)
        : IntervalTimer(name, enabled), multiplexer_(Multiplexer::forThisThread()) {}
    ~TimerFdIntervalTimer() override { multiplexer_->schedule(this, std::nullopt); }

    Nanoseconds period() const { return Nanoseconds(interval()) * 1000000; }
    using IntervalTimer::fire;

protected:
    void reschedule() override {
        multiplexer_->schedule(this, running() ? std::optional(now() + period()) : std::nullopt);
    }

private:
    std::shared_ptr<Multiplexer> multiplexer_;
};

void Multiplexer::schedule(TimerFdIntervalTimer *timer, std::optional<Nanoseconds> deadline) {
    const auto at = std::find_if(armed_.begin(), armed_.end(),
                                 [&](const Armed &a) { return a.timer == timer; });
    if (at != armed_.end())
        armed_.erase(at);
    if (deadline)
        armed_.push_back({*deadline, arming_++, timer});
    if (!dispatching_)
        program();
}

void Multiplexer::expired() {
    // Not read: setting the timer at the end clears the expiration, and a wake-up with nothing
    // due (the timer set again meanwhile) fires nothing.
    programmed_ = expiredMark;
    // A handler may end the last of the timers.
    const auto keep = shared_from_this();
    // Handlers enable and disable timers, this one among them, and may end in an error: the
    // earliest due is looked for afresh after each, and the kernel timer set once at the end.
    struct Dispatch {
        Multiplexer &m;
        explicit Dispatch(Multiplexer &m) : m(m) { ++m.dispatching_; }
        // A kernel timer not set is an error of its own, unless a handler's is on its way.
        ~Dispatch() noexcept(false) {
            if (--m.dispatching_ != 0)
                return;
            if (std::uncaught_exceptions() == 0)
                m.program();
            else
                try {
                    m.program();
                } catch (const std::exception &) {
                }
        }
    } dispatch(*this);
    const std::uint64_t before = arming_;
    for (;;) {
        // The time afresh after each handler: a timer that came due meanwhile fires in this
        // wake-up, and none fires before its deadline. One set or fired in this wake-up waits
        // for the next, so handlers slower than their timers still let the loop run.
        const Nanoseconds at = now();
        const auto due = std::min_element(armed_.begin(), armed_.end());
        if (due == armed_.end() || due->deadline > at || due->order >= before)
            break;
        // On the grid of its first interval, as a periodic timer keeps; late by more than an
        // interval still fires once.
        const Nanoseconds period = due->timer->period();
        due->deadline += period * ((at - due->deadline) / period + 1);
        due->order = arming_++;
        due->timer->fire();
    }
}

void Multiplexer::program() {
    const auto earliest = std::min_element(armed_.begin(), armed_.end());
    const Nanoseconds deadline = earliest == armed_.end() ? 0 : earliest->deadline;
    if (deadline == programmed_)
        return;
    itimerspec when{};
    when.it_value.tv_sec = deadline / 1000000000;
    when.it_value.tv_nsec = deadline % 1000000000;
    // Setting the timer discards an expiration not yet read, so the descriptor is quiet again.
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
        // One that stays readable would wake the loop for ever; no timer of this thread fires
        // again, as after any error.
        notifier_->setEnabled(false);
        throw std::runtime_error(std::string("The timers could not be set: ") +
                                 std::strerror(errno) + ".");
    }
    programmed_ = deadline;
}

} // namespace

std::unique_ptr<IntervalTimer> TimerFdFactory::createTimer(const QString &name, bool enabled) {
    return std::make_unique<TimerFdIntervalTimer>(name, enabled);
}

} // namespace platform
