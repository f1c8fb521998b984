#pragma once

#include "platform/platform.h"

namespace platform {

// Interval timers on Linux timer file descriptors, watched by the event loop. The toolkit's own
// timers wake up to a millisecond late (it rounds every wait up), and each step of the sweep
// starts its successor from that late moment; a timerfd wakes the loop on the nanosecond. The
// timers of a thread share one timerfd, set to the earliest of their deadlines.
class TimerFdFactory : public TimerFactory {
public:
    std::unique_ptr<IntervalTimer> createTimer(const QString &name, bool enabled) override;
};

} // namespace platform
