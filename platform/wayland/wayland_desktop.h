#pragma once

#include "platform/platform.h"
#include "platform/shared/beat_check.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform::wayland {

// The desktop of a Wayland session whose windows run through Xwayland. Num Lock taps go into
// the compositor itself where it offers a way: a virtual keyboard (wlroots compositors) or fake
// input (KWin). Windows, and the taps where the compositor offers no way, are the Xwayland
// desktop's, given by the session.
class WaylandDesktop : public Desktop, public TapPath {
public:
    // Connects to the session's compositor; throws when it cannot. xwaylandTopmost: whether the
    // compositor's window manager for Xwayland has a topmost band (sway's has none).
    // sessionNumLock: whether the session has Num Lock locked, where known, for a keyboard of our
    // own to start from.
    WaylandDesktop(Desktop &xwayland, bool xwaylandTopmost,
                   std::function<std::optional<bool>()> sessionNumLock = {});
    ~WaylandDesktop() override;

    WindowId foregroundWindow() override;
    WindowId windowOf(QWidget &window) override;
    // Only Xwayland's windows, and only where its window manager has the band.
    bool setTopmost(WindowId window, bool topmost) override;
    // The key that carries Num Lock in the seat's keymap, whatever its place; nothing where no
    // key carries it. Waits until the compositor has handled the tap; throws when it cannot be
    // sent.
    void tapNumLock() override;

    // The compositor's idle time; null where it tells none.
    IdleWatch *idleWatch();
    bool reachesIdleTime() override;

private:
    // What the compositor keeps from the program: a new keymap can change it.
    QString keptFromUs() const;

    class Compositor;
    std::unique_ptr<Compositor> compositor_;
    Desktop &xwayland_;
    bool xwaylandTopmost_;
};

} // namespace platform::wayland
