// The composition root: picks the platform backends, creates and loads the main window and runs
// the event loop until the last window has closed.

#include "platform/linux/termination_signals.h"
#include "platform/linux/timerfd_timers.h"
#include "platform/qt/application.h"
#include "platform/qt/qt_settings.h"
#include "platform/x11/x11_module1.h"
#include "platform/x11/x11_scripting_shell.h"
#include "platform/x11/x11_window_system.h"
#include "scanner_window/zarn_on_main.h"

#include <memory>

namespace {

struct Backends {
    platform::TimerFdFactory timers;
    platform::qt::QtSettingsStorage settings;
    platform::qt::QtExecutableName executable;
    platform::x11::X11WindowSystem windows; // each X11 backend throws when there is no X11
    platform::x11::X11Module1 module1;
    platform::x11::X11ScriptingShellFactory shell;
    platform::Platform platform{timers, settings, executable, windows, module1, shell};
};

} // namespace

int main(int argc, char **argv) {
    // The program takes no command line, so the toolkit is handed none of it: its own options
    // (another platform, a style sheet read from a file) would act.
    char name[] = "VT-ZARN-ON";
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argc > 0 ? argv[0] : name, nullptr};
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
    platform::qt::Application::configureToolkit();
    platform::qt::MessageBoxErrorDefault errorDefault;
    platform::qt::Application app(toolkitArgc, toolkitArgv, errorDefault);
    // Ending the session closes the main window, so its unload step runs.
    platform::TerminationSignals termination([&] { app.closeWindows(); });

    std::unique_ptr<Backends> backends;
    std::unique_ptr<ZARN_ON_MAIN> window;
    // Start-up runs inside the event loop, so its errors meet the one boundary too.
    app.post([&] {
        backends = std::make_unique<Backends>();
        window = std::make_unique<ZARN_ON_MAIN>(backends->platform);
        window->load();
        window->show();
    });
    return app.exec();
}
