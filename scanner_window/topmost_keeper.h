#pragma once

#include "platform/interval_timer.h"
#include "platform/platform.h"

#include <cstdint>
#include <functional>

// Once a second: if another window is in the foreground, take it out of the topmost band and
// put the main window in.
class TopmostKeeper {
public:
    TopmostKeeper(IntervalTimer &AlwaysOnTopTimer, platform::Module1 &module1,
                  std::function<std::int32_t()> mainWindowHandle);

    void setUp();
    void tick();

private:
    IntervalTimer &timer_;
    platform::Module1 &module1_;
    std::function<std::int32_t()> mainWindowHandle_;
};
