#include "platform/x11/x11_desktop.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdexcept>
#include <string>

namespace platform::x11 {
namespace {

// The toolkit silences Xlib's errors on its display; a tap collects those of its own requests.
int trappedError = Success;

int trapError(Display *, XErrorEvent *event) {
    trappedError = event->error_code;
    return 0;
}

// Read from the server at every tap: the toolkit's Xlib never sees keyboard mapping changes, so
// the keymap Xlib caches on its display goes stale.
KeyCode numLockKey(Display *display) {
    int min = 0, max = 0;
    XDisplayKeycodes(display, &min, &max);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(display, KeyCode(min), max - min + 1, &perCode);
    if (!map)
        throw std::runtime_error(
            "Num Lock cannot be tapped: the X server did not give its keyboard mapping.");
    KeyCode key = 0;
    for (int i = 0; i < (max - min + 1) * perCode && !key; ++i)
        if (map[i] == XK_Num_Lock)
            key = KeyCode(min + i / perCode);
    XFree(map);
    return key;
}

} // namespace

X11Desktop::X11Desktop() : display_(toolkitDisplay()) {}

X11DesktopState &X11Desktop::state() {
    if (!state_)
        state_.emplace(DisplayString(display_));
    return *state_;
}

Desktop::WindowId X11Desktop::foregroundWindow() {
    return state().activeWindow();
}

Desktop::WindowId X11Desktop::windowOf(QWidget &window) {
    return window.winId();
}

bool X11Desktop::setTopmost(WindowId id, bool topmost) {
    const auto window = xcb_window_t(id);
    // The manager ignores requests about windows it does not manage, and so do we.
    return id == window && state().setAbove(window, topmost);
}

void X11Desktop::tapNumLock() {
    int event, error, major, minor;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
        throw std::runtime_error("Num Lock cannot be tapped: the X server has no XTest extension.");
    // A round trip: the errors of earlier requests have come in and are not this tap's.
    const KeyCode key = numLockKey(display_);
    if (key == 0)
        throw std::runtime_error(
            "Num Lock cannot be tapped: the keyboard has no key for Num Lock.");

    trappedError = Success;
    const XErrorHandler previous = XSetErrorHandler(trapError);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    XSync(display_, False); // sends both and waits for the server's verdict
    XSetErrorHandler(previous);
    if (trappedError != Success) {
        char text[256] = {};
        XGetErrorText(display_, trappedError, text, sizeof text);
        throw std::runtime_error("Num Lock cannot be tapped: the X server refused the key (" +
                                 std::string(text) + ").");
    }
}

} // namespace platform::x11
