#pragma once

#include "platform/platform.h"

#include <chrono>
#include <utility>

namespace platform {

// Which taps make a double tap, told by the time between them: the second comes the gap
// after the first, or sooner where the window closes between them. A count would drift for good
// after a pair cut short (an error on its first tap); the clock starts afresh at the next beat,
// 301 s later.
class TapPairing {
public:
    using Clock = std::chrono::steady_clock;
    // A timer late by as much again as the gap still pairs.
    static constexpr Clock::duration within = std::chrono::milliseconds(2 * doubleTapGapMs);

    // Whether a tap at now begins a double tap: not when it follows one that began a pair within
    // the gap.
    bool begins(Clock::time_point now = Clock::now()) {
        if (std::exchange(open_, false) && now - first_ < within)
            return false;
        first_ = now;
        open_ = true;
        return true;
    }

private:
    bool open_ = false; // a pair's first tap has gone, its second not yet
    Clock::time_point first_;
};

} // namespace platform
