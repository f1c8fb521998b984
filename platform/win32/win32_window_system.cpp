#include "platform/win32/win32_window_system.h"

#include <QWidget>
#include <QWindow>

namespace platform::win32 {

std::optional<QMargins> Win32WindowSystem::frameExtents(QWidget &window) {
    window.winId();
    return window.windowHandle()->frameMargins();
}

} // namespace platform::win32
