#pragma once

#include "platform/interval_timer.h"
#include "ui/colour_patch.h"

#include <array>

// The lamp sweep: sixteen step timers in a ring, one enabled at a time; where the sweep stands
// is which timer is enabled, and nothing else.
class ScannerSequencer {
public:
    static constexpr int lampCount = 7;
    static constexpr int stepCount = 16;
    using Lamps = std::array<ColourPatch *, lampCount>;
    using Timers = std::array<IntervalTimer *, stepCount>;

    ScannerSequencer(const Lamps &lamps, const Timers &timers);

    void setUpTimers();
    void darkenLamps();
    // Step 1 ... 16.
    void step(int k);

private:
    Lamps lamps_;
    Timers timers_;
};
