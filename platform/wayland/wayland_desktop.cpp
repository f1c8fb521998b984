#include "platform/wayland/wayland_desktop.h"

#include "platform/wayland/compositor.h"

#include <utility>

namespace platform::wayland {

WaylandDesktop::WaylandDesktop(Desktop &xwayland, bool xwaylandTopmost,
                               std::function<std::optional<bool>()> sessionNumLock)
    : compositor_(std::make_unique<Compositor>(std::move(sessionNumLock))), xwayland_(xwayland),
      xwaylandTopmost_(xwaylandTopmost) {
    limit(keptFromUs());
    compositor_->keymapChanged = [this] { limit(keptFromUs()); };
}

WaylandDesktop::~WaylandDesktop() = default;

// Toplevels of Wayland clients get ids above X11's 32 bits, so no X window has one.
constexpr Desktop::WindowId waylandWindows = Desktop::WindowId(1) << 32;

Desktop::WindowId WaylandDesktop::foregroundWindow() {
    // Compositors clear the Xwayland window manager's active window while a Wayland client's
    // window is activated: an X window named there is the foreground.
    if (const WindowId x = xwayland_.foregroundWindow())
        return x;
    const auto activated = compositor_->activated();
    return activated && *activated ? waylandWindows | *activated : 0;
}

Desktop::WindowId WaylandDesktop::windowOf(QWidget &window) {
    return xwayland_.windowOf(window);
}

bool WaylandDesktop::setTopmost(WindowId window, bool topmost) {
    // Wayland clients' windows have no topmost band.
    return xwaylandTopmost_ && window < waylandWindows && xwayland_.setTopmost(window, topmost);
}

void WaylandDesktop::tapNumLock() {
    if (compositor_->canTap())
        compositor_->tap();
    else
        xwayland_.tapNumLock();
}

QString WaylandDesktop::keptFromUs() const {
    if (compositor_->canTap()) {
        if (compositor_->numLockCode())
            return {};
        return QStringLiteral("No key of the keyboard layout %1 carries Num Lock: the program "
                              "sends no key in its place, and the session can go idle.")
            .arg(compositor_->layout());
    }
    return QStringLiteral(
        "This Wayland compositor lets the program give it no keyboard input: it offers neither a "
        "virtual keyboard (wlroots compositors such as sway) nor fake input (KDE Plasma, which "
        "allows it to the program when installed with its desktop entry). The Num Lock taps "
        "reach only the programs running through Xwayland, and the session can still go idle.");
}

IdleWatch *WaylandDesktop::idleWatch() {
    return compositor_->idle();
}

bool WaylandDesktop::reachesIdleTime() {
    return compositor_->canTap() && compositor_->numLockCode();
}

} // namespace platform::wayland
