#include "platform/qt/qt_window_system.h"

#include <QWidget>
#include <QWindow>

namespace platform::qt {

QMargins QtWindowSystem::frameExtents(QWidget &window)
{
    const QWindow *native = window.windowHandle();
    const QMargins known = native ? native->frameMargins() : QMargins();
    return known.isNull() ? standardFrame : known;
}

std::int32_t QtWindowSystem::handle(QWidget &window) { return std::int32_t(window.winId()); }

} // namespace platform::qt
