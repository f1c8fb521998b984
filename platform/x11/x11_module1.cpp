#include "platform/x11/x11_module1.h"

namespace platform::x11 {
namespace {
constexpr std::uint32_t remove = 0, add = 1; // _NET_WM_STATE actions
constexpr std::uint32_t fromPager = 2;       // source indication: on the user's behalf
} // namespace

std::int32_t X11Module1::GetForegroundWindow() {
    const auto active = x_.property32(x_.root(), x_.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // The manager can leave the property naming a window that has since gone.
    if (active.empty() || !x_.isLiveClient(active.front()))
        return 0;
    return std::int32_t(active.front());
}

std::int32_t X11Module1::SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t wFlags) {
    const auto window = xcb_window_t(hWnd);
    const bool keepsPlace = (wFlags & (SWP_NOSIZE | SWP_NOMOVE)) == (SWP_NOSIZE | SWP_NOMOVE);
    const bool topmost = hWndInsertAfter == HWND_TOPMOST;
    // The manager ignores requests about windows it does not manage, and so do we.
    if (!keepsPlace || (!topmost && hWndInsertAfter != HWND_NOTOPMOST) || !x_.isLiveClient(window))
        return 0;
    x_.sendToRoot(window, x_.atom("_NET_WM_STATE"), topmost ? add : remove,
                  x_.atom("_NET_WM_STATE_ABOVE"), 0, fromPager);
    // Into the band means to its top.
    if (topmost)
        x_.sendToRoot(window, x_.atom("_NET_RESTACK_WINDOW"), fromPager, XCB_WINDOW_NONE,
                      XCB_STACK_MODE_ABOVE);
    return 1;
}

} // namespace platform::x11
