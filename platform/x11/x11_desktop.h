#pragma once

#include "platform/platform.h"
#include "platform/x11/x11_desktop_state.h"

#include <optional>

namespace platform::x11 {

// The desktop under an EWMH window manager: the foreground window is the root's
// _NET_ACTIVE_WINDOW, the topmost band is _NET_WM_STATE_ABOVE, Num Lock taps go through XTest.
// Never moves, resizes or focuses anything.
class X11Desktop : public Desktop {
public:
    // Throws when the program does not run on X11.
    X11Desktop();

    WindowId foregroundWindow() override;
    WindowId windowOf(QWidget &window) override;
    // A null, vanished or unmanaged window fails.
    bool setTopmost(WindowId window, bool topmost) override;
    // Synced: the tap has reached the server when this returns. Presses only a key that means
    // Num_Lock in the current group with no modifier and locks Num Lock's modifier alone;
    // where none does, a key that means nothing carries Num_Lock for the tap. Throws when there
    // is no XTest, no key for Num Lock and none to spare, or the server refuses the key.
    void tapNumLock() override;

private:
    // On the keeper's first question: the double tap alone needs no connection of its own.
    X11DesktopState &state();

    Display *display_;
    std::optional<X11DesktopState> state_;
};

} // namespace platform::x11
