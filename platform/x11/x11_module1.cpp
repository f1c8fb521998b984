#include "platform/x11/x11_module1.h"

#include <algorithm>

namespace platform::x11 {
namespace {
constexpr std::uint32_t remove = 0, add = 1; // _NET_WM_STATE actions
constexpr std::uint32_t fromPager = 2;       // source indication: on the user's behalf
} // namespace

std::int32_t X11Module1::GetForegroundWindow() {
    const auto active = x_.property32(x_.root(), x_.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // The manager can leave the property naming a window that has since gone.
    if (active.empty() || !x_.exists(active.front()))
        return 0;
    return std::int32_t(active.front());
}

std::int32_t X11Module1::SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t wFlags) {
    const auto window = xcb_window_t(hWnd);
    const bool keepsPlace = (wFlags & (SWP_NOSIZE | SWP_NOMOVE)) == (SWP_NOSIZE | SWP_NOMOVE);
    const bool topmost = hWndInsertAfter == HWND_TOPMOST;
    if (!keepsPlace || (!topmost && hWndInsertAfter != HWND_NOTOPMOST) || !x_.exists(window))
        return 0;
    // The manager ignores requests about windows it does not manage.
    const auto clients = x_.property32(x_.root(), x_.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (std::find(clients.begin(), clients.end(), window) == clients.end())
        return 0;
    const xcb_atom_t above = x_.atom("_NET_WM_STATE_ABOVE");
    bool ok = x_.sendToRoot(window, x_.atom("_NET_WM_STATE"), topmost ? add : remove, above, 0,
                            fromPager);
    // Into the band means to its top.
    if (topmost)
        ok = ok && x_.sendToRoot(window, x_.atom("_NET_RESTACK_WINDOW"), fromPager, XCB_WINDOW_NONE,
                                 XCB_STACK_MODE_ABOVE);
    xcb_flush(x_.get());
    return ok ? 1 : 0;
}

} // namespace platform::x11
