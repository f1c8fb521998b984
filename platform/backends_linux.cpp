// Linux: the X11 desktop, or on a Wayland session the compositor's own input path (GNOME's: its
// desktop portal) with the windows through Xwayland; timers on timer file descriptors, settings in
// the user's config home.

#include "platform/adaptor.h"
#include "platform/backends.h"
#include "platform/gnome/gnome_desktop.h"
#include "platform/gnome/mutter_idle.h"
#include "platform/linux/idle_inhibitor.h"
#include "platform/linux/ini_settings.h"
#include "platform/linux/session_bus.h"
#include "platform/linux/session_client.h"
#include "platform/linux/termination_signals.h"
#include "platform/linux/timerfd_timers.h"
#include "platform/qt/application.h"
#include "platform/qt/qt_executable_name.h"
#include "platform/shared/beat_check.h"
#include "platform/shared/limitations.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_idle.h"
#include "platform/x11/x11_keyboard_state.h"
#include "platform/x11/x11_screen_saver.h"
#include "platform/x11/x11_window_system.h"

#include <QFileInfo>
#include <cstdio>

namespace platform {
namespace {

// Once on standard error, for whoever started the program from a terminal or reads the
// session's log.
void tell(const QString &message) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(message));
}

// What every Linux session shares; the windows are X11's, natively or through Xwayland.
class LinuxSession : public Backends {
public:
    Platform &platform() override { return platform_; }

protected:
    explicit LinuxSession(Desktop &desktop)
        : module1_(desktop), shell_(desktop), platform_{timers_,  settings_, executable_, windows_,
                                                        module1_, shell_,    {}} {}

private:
    static void closeWindows() {
        static_cast<qt::Application *>(QCoreApplication::instance())->closeWindows();
    }

    // The end of a session closes the windows as their close buttons do, so their unload steps
    // save and the pending tap goes out.
    TerminationSignals termination_{closeWindows};
    SessionClient sessionManager_{closeWindows};
    TimerFdFactory timers_;
    IniSettingsStorage settings_;
    qt::QtExecutableName executable_;
    x11::X11WindowSystem windows_; // each X11 backend throws when there is no X11
    DesktopModule1 module1_;
    DesktopShellFactory shell_;
    Platform platform_;

protected:
    Limitations limitations_{platform_.limitation, tell};

private:
    // The desktop's own idle inhibitors, beside the taps, for the program's life.
    IdleInhibitor idle_{limitations_.part()};
};

// Base-from-member: the desktops exist before the session hands them out. Each session's taps
// are checked against the idle time of the desktop they are for.
struct X11Desktops {
    x11::X11Desktop x11;
    x11::X11IdleWatch idle;
    TapPath path;
    CheckedDesktop checked{x11, path, &idle};
};

class X11Session final : private X11Desktops, public LinuxSession {
public:
    X11Session() : LinuxSession(checked) { limitations_.follow(checked); }

private:
    x11::X11ScreenSaverSuspension screenSaver_;
};

// Whether the compositor's window manager for Xwayland has a topmost band (sway's has none).
bool xwaylandTopmost() {
    return x11::X11Connection().supports("_NET_WM_STATE_ABOVE");
}

struct WaylandDesktops {
    x11::X11Desktop xwayland;
    bool topmost = xwaylandTopmost();
    wayland::WaylandDesktop wayland{xwayland, topmost, x11::numLockLocked};
    CheckedDesktop checked{wayland, wayland, wayland.idleWatch()};
};

class WaylandSession final : private WaylandDesktops, public LinuxSession {
public:
    WaylandSession() : LinuxSession(checked) {
        if (!topmost)
            limitations_.keep(
                QStringLiteral("The compositor's window manager for Xwayland has no always-on-top "
                               "state: the window cannot be kept above others."));
        limitations_.follow(wayland);
        limitations_.follow(checked);
    }
};

struct GnomeDesktops {
    x11::X11Desktop xwayland;
    IniSettingsStorage tokens;
    gnome::GnomeDesktop gnome{xwayland, tokens};
    gnome::MutterIdleWatch idle;
    CheckedDesktop checked{gnome, gnome, &idle};
};

// GNOME's compositor takes keys from no Wayland protocol; its window manager for Xwayland has
// the topmost band.
class GnomeSession final : private GnomeDesktops, public LinuxSession {
public:
    GnomeSession() : LinuxSession(checked) {
        limitations_.follow(gnome);
        limitations_.follow(checked);
        gnome.onNumLockTypable(x11::hasNumLockKey);
    }
};

// A bus at work answers in a millisecond; a loaded machine at login is given more.
constexpr int busAnswerMs = 2500;

bool gnomeSession() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP")
        .split(QLatin1Char(':'))
        .contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

bool waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void configureToolkit(const QString &name) {
    SessionClient::claimEnvironment();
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
    // A bus that is stopped or wedged would hold the accessibility bridge, and with it the first
    // window, for as long as it stays so: the program goes on without it.
    const QByteArray bus = qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                               ? "unix:path=" + runtime + "/bus"
                               : qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!sessionBusAnswers(bus, busAnswerMs)) {
        std::fprintf(stderr,
                     "%s: the session bus (%s) does not answer: the program runs without it, "
                     "out of reach of the desktop's idle inhibitors, its portal and the screen "
                     "reader.\n",
                     qPrintable(name), bus.constData());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
    // On a Wayland session the windows run through Xwayland, where they can be placed and kept
    // on top as on X11, unless the user chose the toolkit's platform.
    if (waylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

// Whether the X display named by DISPLAY lets the program in. A compositor that starts
// Xwayland on the first connection starts it here.
bool displayAnswers() {
    try {
        x11::X11Connection(qgetenv("DISPLAY").constData());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

int run(int argc, char **argv, const QString &name, const Start &start) {
    configureToolkit(name);
    if (waylandSession() && qgetenv("QT_QPA_PLATFORM") == "xcb") {
        const QString display = qEnvironmentVariable("DISPLAY");
        QString missing;
        if (display.isEmpty())
            missing = QStringLiteral("this Wayland session has no Xwayland (DISPLAY is not set)");
        else if (!displayAnswers())
            missing = QStringLiteral("this Wayland session's Xwayland did not start or is not "
                                     "installed (nothing answers on DISPLAY \"%1\")")
                          .arg(display);
        if (!missing.isEmpty()) {
            std::fprintf(stderr,
                         "%s: %s, and the program's windows need it. Install Xwayland (Debian: "
                         "xwayland) or turn it on in the compositor's settings, then start the "
                         "program again.\n",
                         qPrintable(name), qPrintable(missing));
            return 1;
        }
    }
    // Asked before the toolkit starts, which would first log its own lines about the display
    // and the platform plugin, as if the install were broken.
    const QByteArray toolkitPlatform = qgetenv("QT_QPA_PLATFORM");
    if (!waylandSession() && (toolkitPlatform.isEmpty() || toolkitPlatform == "xcb") &&
        !displayAnswers()) {
        qt::sayNoDisplay(name);
        return 1;
    }
    if (waylandSession() && gnomeSession())
        return qt::runProgram(
            argc, argv, name, [] { return std::make_unique<GnomeSession>(); }, start);
    if (waylandSession())
        return qt::runProgram(
            argc, argv, name, [] { return std::make_unique<WaylandSession>(); }, start);
    return qt::runProgram(
        argc, argv, name, [] { return std::make_unique<X11Session>(); }, start);
}

} // namespace platform
