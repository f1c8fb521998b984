#pragma once

namespace platform::x11 {

// The X server's screen saver and display power saving held off for the toolkit's connection
// while this lasts: a plain X11 session has no other idle inhibitor, and its defaults can blank
// the screen before the Num Lock taps come. A server without the screen saver extension has
// nothing to hold off.
class X11ScreenSaverSuspension {
public:
    X11ScreenSaverSuspension();
    ~X11ScreenSaverSuspension();
    X11ScreenSaverSuspension(const X11ScreenSaverSuspension &) = delete;
    X11ScreenSaverSuspension &operator=(const X11ScreenSaverSuspension &) = delete;

private:
    bool suspended_ = false;
};

} // namespace platform::x11
