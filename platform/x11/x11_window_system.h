#pragma once

#include "platform/platform.h"
#include "platform/x11/x11_connection.h"

#include <set>

namespace platform::x11 {

// Tool windows under an EWMH window manager, or with no manager at all.
class X11WindowSystem : public WindowSystem {
public:
    void prepareToolWindow(QWidget &window) override;
    std::optional<QMargins> frameExtents(QWidget &window) override;
    // X11 keeps coordinates in 16 bits.
    int placementLimit() override { return 32767; }

private:
    bool managerRunning();

    X11Connection x_;
    std::set<xcb_window_t> asked_; // windows whose frame the manager was asked for
};

} // namespace platform::x11
