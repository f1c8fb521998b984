#include "platform/x11/x11_scripting_shell.h"

#include <QGuiApplication>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdexcept>

namespace platform::x11 {
namespace {

class XTestShell final : public ScriptingShell {
public:
    explicit XTestShell(Display *display) : display_(display) {}

    void SendKeys(const QString &keys) override {
        if (keys != QLatin1String("{NUMLOCK}"))
            throw std::runtime_error("Keys \"" + keys.toStdString() + "\" cannot be sent.");
        const KeyCode key = XKeysymToKeycode(display_, XK_Num_Lock);
        if (key == 0)
            throw std::runtime_error(
                "Num Lock cannot be tapped: the keyboard has no key for Num Lock.");
        if (!XTestFakeKeyEvent(display_, key, True, CurrentTime) ||
            !XTestFakeKeyEvent(display_, key, False, CurrentTime))
            throw std::runtime_error("Num Lock cannot be tapped: the X server refused the key.");
        XFlush(display_);
    }

private:
    Display *display_;
};

} // namespace

std::unique_ptr<ScriptingShell> X11ScriptingShellFactory::create() {
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        throw std::runtime_error("Num Lock cannot be tapped: the program is not running on X11.");
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        throw std::runtime_error("Num Lock cannot be tapped: the X server has no XTest extension.");
    return std::make_unique<XTestShell>(display);
}

} // namespace platform::x11
