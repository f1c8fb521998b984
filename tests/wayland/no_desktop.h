#pragma once

// An Xwayland desktop with no windows, counting the taps it is given.

#include "platform/platform.h"

class NoDesktop : public platform::Desktop {
public:
    WindowId foregroundWindow() override { return 0; }
    WindowId windowOf(QWidget &) override { return 0; }
    bool setTopmost(WindowId, bool) override { return false; }
    void tapNumLock() override { ++taps; }

    int taps = 0;
};
