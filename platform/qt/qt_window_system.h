#pragma once

#include "platform/platform.h"

namespace platform::qt {

// For platforms without a window manager to ask (offscreen, tests): the frame the toolkit
// reports once it knows one, else the standard tool-window frame.
class QtWindowSystem : public WindowSystem {
public:
    // 60 twips left, right and bottom, 300 at the top.
    static constexpr QMargins standardFrame{4, 20, 4, 4};

    void prepareToolWindow(QWidget &) override {}
    QMargins frameExtents(QWidget &window) override;
    std::int32_t handle(QWidget &window) override;
};

} // namespace platform::qt
