// Linux: the X11 desktop, timers on timer file descriptors, settings in the user's config home.

#include "platform/adaptor.h"
#include "platform/backends.h"
#include "platform/linux/timerfd_timers.h"
#include "platform/qt/application.h"
#include "platform/qt/qt_settings.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_window_system.h"

#include <QFileInfo>

namespace platform {
namespace {

class X11Session final : public Backends {
public:
    Platform &platform() override { return platform_; }

private:
    TimerFdFactory timers_;
    qt::QtSettingsStorage settings_;
    qt::QtExecutableName executable_;
    x11::X11WindowSystem windows_; // each X11 backend throws when there is no X11
    x11::X11Desktop desktop_;
    DesktopModule1 module1_{desktop_};
    DesktopShellFactory shell_{desktop_};
    Platform platform_{timers_, settings_, executable_, windows_, module1_, shell_};
};

void configureToolkit() {
    // Before repainting a region it last handed to the X server in shared memory, the xcb
    // backing store waits for the server (a round trip: three wake-ups over two threads), which
    // is every lamp step. A lamp's few pixels cost less sent through the socket.
    qputenv("QT_XCB_NO_MITSHM", "1");
    // The GLib dispatcher does more work each time it wakes than the Unix one, and as timer
    // waits are rounded up to whole milliseconds, that work lengthens every lamp step. Nothing
    // in the program needs a GLib main loop.
    qputenv("QT_NO_GLIB", "1");
    // With no session bus, the accessibility bridge's first bus call has libdbus try to start
    // one through every folder of PATH. A bus named by the variable or at the runtime folder's
    // standard place is kept, and with it the screen reader's view.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo::exists(QFile::decodeName(runtime + "/bus"))))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

} // namespace

int run(int argc, char **argv, const QString &name, const Start &start) {
    configureToolkit();
    return qt::runProgram(
        argc, argv, name, [] { return std::make_unique<X11Session>(); }, start);
}

} // namespace platform
