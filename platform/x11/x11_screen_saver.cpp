/*
 * Suspends the server's screen saver on construction and resumes it on destruction, where the
 * extension allows it.
 */
#include "platform/x11/x11_screen_saver.h"

#include "platform/x11/x11_connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace platform::x11 {

X11ScreenSaverSuspension::X11ScreenSaverSuspension() {
    Display *display = toolkitDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    // Suspending came with version 1.1 of the extension.
    if (!XScreenSaverQueryExtension(display, &event, &error) ||
        !XScreenSaverQueryVersion(display, &major, &minor) || (major == 1 && minor < 1))
        return;
    XScreenSaverSuspend(display, True);
    // Xlib buffers requests: unflushed, this one could wait while the screen blanks.
    XFlush(display);
    suspended_ = true;
}

X11ScreenSaverSuspension::~X11ScreenSaverSuspension() {
    // The server counts suspensions per client, so only one made here is undone.
    if (!suspended_)
        return;
    Display *display = toolkitDisplay();
    XScreenSaverSuspend(display, False);
    XFlush(display);
}

} // namespace platform::x11
