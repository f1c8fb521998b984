#pragma once

#include "platform/platform.h"
#include "platform/x11/x11_connection.h"

#include <optional>
#include <set>

namespace platform::x11 {

// Tool windows under an EWMH window manager, or with no manager at all.
class X11WindowSystem : public WindowSystem {
public:
    X11WindowSystem() = default;
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem &) = delete;
    X11WindowSystem &operator=(const X11WindowSystem &) = delete;

    void prepareToolWindow(QWidget &window) override;
    std::optional<QMargins> frameExtents(QWidget &window) override;
    // X11 keeps coordinates in 16 bits.
    int placementLimit() override { return 32767; }
    // Filled on the toolkit's connection, so they follow what it has drawn, and sent with the
    // toolkit's next flush.
    bool fill(QWidget &window, std::span<const Fill> fills) override;

private:
    bool managerRunning();
    // Whether the default visual's pixel is the colour's 24-bit RGB, as in the toolkit's image.
    bool plainRgb() const;
    std::optional<bool> plainRgb_;

    xcb_gcontext_t gc_ = 0;
    xcb_window_t gcWindow_ = 0; // the window the context was made for, asked afresh each time

    X11Connection x_;
    std::set<xcb_window_t> asked_; // windows whose frame the manager was asked for
};

} // namespace platform::x11
