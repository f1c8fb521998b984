// Windows: user32 for the desktop, the toolkit's precise timers, settings in the user's registry,
// the display and the system kept awake while the program runs.

#include "platform/adaptor.h"
#include "platform/backends.h"
#include "platform/qt/application.h"
#include "platform/qt/qt_executable_name.h"
#include "platform/qt/qt_timers.h"
#include "platform/win32/execution_state.h"
#include "platform/win32/registry_settings.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_window_system.h"

namespace platform {
namespace {

class Win32Session final : public Backends {
public:
    Win32Session() {
        desktop_.onLimitation(
            [this](const QString &) { platform_.limitation = desktop_.limitation(); });
    }
    Platform &platform() override { return platform_; }

private:
    win32::AwakeExecutionState awake_;
    qt::QtTimerFactory timers_;
    win32::RegistrySettingsStorage settings_;
    qt::QtExecutableName executable_;
    win32::Win32WindowSystem windows_;
    win32::Win32Desktop desktop_;
    DesktopModule1 module1_{desktop_};
    DesktopShellFactory shell_{desktop_};
    Platform platform_{timers_, settings_, executable_, windows_, module1_, shell_, {}};
};

} // namespace

int run(int argc, char **argv, const QString &name, const Start &start) {
    return qt::runProgram(
        argc, argv, name, [] { return std::make_unique<Win32Session>(); }, start);
}

} // namespace platform
