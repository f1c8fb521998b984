#pragma once

#include "platform/platform.h"

namespace platform::win32 {

// Tool windows on Windows: the toolkit's tool windows already carry WS_EX_TOOLWINDOW, which
// keeps them off the taskbar.
class Win32WindowSystem : public WindowSystem {
public:
    void prepareToolWindow(QWidget &) override {}
    // The frame the toolkit knows for the native window's styles, before it is shown.
    std::optional<QMargins> frameExtents(QWidget &window) override;
    // Window messages (WM_MOVE, WM_SIZE) carry coordinates in 16 bits.
    int placementLimit() override { return 32767; }
};

} // namespace platform::win32
