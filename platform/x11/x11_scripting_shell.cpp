#include "platform/x11/x11_scripting_shell.h"

#include <QGuiApplication>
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

class XTestShell final : public ScriptingShell {
public:
    explicit XTestShell(Display *display) : display_(display) {}

    void SendKeys(const QString &keys) override {
        if (keys != QLatin1String("{NUMLOCK}"))
            throw std::runtime_error("Keys \"" + keys.toStdString() + "\" cannot be sent.");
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

private:
    Display *display_;
};

} // namespace

std::unique_ptr<ScriptingShell> X11ScriptingShellFactory::create() {
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Other platforms may answer with an empty X11 interface; only the xcb one has a connection.
    Display *display = x11 && x11->connection() ? x11->display() : nullptr;
    if (!display)
        throw std::runtime_error(
            "Num Lock cannot be tapped: the program is not running on an X11 display.");
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        throw std::runtime_error("Num Lock cannot be tapped: the X server has no XTest extension.");
    return std::make_unique<XTestShell>(display);
}

} // namespace platform::x11
