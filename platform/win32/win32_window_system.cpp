#include "platform/win32/win32_window_system.h"

#include <QWidget>
#include <QWindow>

namespace platform::win32 {

std::optional<QMargins> Win32WindowSystem::frameExtents(QWidget &window) {
    // The toolkit's frame, known from the styles once the native window exists, is also the one
    // it reads a window's corner with; the system's invisible sizing borders are not in it.
    window.winId();
    return window.windowHandle()->frameMargins();
}

} // namespace platform::win32
