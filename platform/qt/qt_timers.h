#pragma once

#include "platform/platform.h"

namespace platform::qt {

// Interval timers on the toolkit's precise timers, so a 100 ms step does not drift by the
// coarse timer's 5 %.
class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<IntervalTimer> createTimer(const QString &name, bool enabled) override;
};

} // namespace platform::qt
