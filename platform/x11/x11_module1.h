#pragma once

#include "platform/platform.h"
#include "platform/x11/x11_connection.h"

namespace platform::x11 {

// The foreground window and the topmost band through EWMH: the foreground window is the root's
// _NET_ACTIVE_WINDOW, the topmost band is _NET_WM_STATE_ABOVE. Never moves, resizes or
// focuses anything; a null, vanished or unmanaged window fails with 0.
class X11Module1 : public Module1 {
public:
    std::int32_t GetForegroundWindow() override;
    std::int32_t SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter, std::int32_t X,
                              std::int32_t Y, std::int32_t cx, std::int32_t cy,
                              std::int32_t wFlags) override;

private:
    X11Connection x_;
};

} // namespace platform::x11
