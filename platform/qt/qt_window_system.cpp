#include "platform/qt/qt_window_system.h"

#include <QWidget>
#include <QWindow>

namespace platform::qt {

QMargins QtWindowSystem::frameExtents(QWidget &window) {
    window.winId(); // the platform knows a frame, if at all, once the native window exists
    const QMargins known = window.windowHandle()->frameMargins();
    return known.isNull() ? standardFrame : known;
}

std::int32_t QtWindowSystem::handle(QWidget &window) {
    return std::int32_t(window.winId());
}

} // namespace platform::qt
