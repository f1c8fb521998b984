#pragma once

#include "platform/platform.h"
#include "platform/x11/x11_connection.h"

namespace platform::x11 {

// Tool windows under an EWMH window manager, or with no manager at all.
class X11WindowSystem : public WindowSystem {
public:
    void prepareToolWindow(QWidget &window) override;
    QMargins frameExtents(QWidget &window) override;
    std::int32_t handle(QWidget &window) override;

private:
    bool managerRunning();

    X11Connection x_;
};

} // namespace platform::x11
