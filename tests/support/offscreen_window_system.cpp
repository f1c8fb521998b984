#include "support/offscreen_window_system.h"

#include <QWidget>
#include <QWindow>

std::optional<QMargins> OffscreenWindowSystem::frameExtents(QWidget &window) {
    window.winId(); // the platform knows a frame, if at all, once the native window exists
    const QMargins known = window.windowHandle()->frameMargins();
    if (known.isNull())
        return std::nullopt;
    return known;
}
