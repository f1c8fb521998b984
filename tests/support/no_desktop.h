#pragma once

// A desktop with no windows, counting the taps it is given; one the test refuses
// throws, as a tap that cannot be sent does.

#include "platform/platform.h"

#include <stdexcept>
#include <utility>

class NoDesktop : public platform::Desktop {
public:
    WindowId foregroundWindow() override { return 0; }
    WindowId windowOf(QWidget &) override { return 0; }
    bool setTopmost(WindowId, bool) override { return false; }
    void tapNumLock() override {
        if (std::exchange(refuseNext, false))
            throw std::runtime_error("The Num Lock tap could not be sent.");
        ++taps;
    }

    int taps = 0;
    bool refuseNext = false;
};
