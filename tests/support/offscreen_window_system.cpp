#include "support/offscreen_window_system.h"

#include <QWidget>
#include <QWindow>

std::optional<QMargins> OffscreenWindowSystem::frameExtents(QWidget &window) {
    if (const auto given = given_.find(&window); given != given_.end())
        return given->second;
    window.winId(); // the platform knows a frame, if at all, once the native window exists
    const QMargins known = window.windowHandle()->frameMargins();
    if (known.isNull())
        return std::nullopt;
    return known;
}

std::optional<QRect> OffscreenWindowSystem::clientGeometry(QWidget &window) {
    // The toolkit's own frame is not the played one: the client is where the toolkit put it.
    if (given_.count(&window))
        return window.geometry();
    return std::nullopt;
}

void OffscreenWindowSystem::watchManager(QWidget &window, std::function<void(Managed)> told) {
    if (told)
        watched_[&window] = std::move(told);
    else
        watched_.erase(&window);
}

void OffscreenWindowSystem::giveFrame(QWidget &window, QMargins frame) {
    given_[&window] = frame;
    if (const auto watcher = watched_.find(&window); watcher != watched_.end())
        watcher->second(Managed::framed);
}

void OffscreenWindowSystem::map(QWidget &window) {
    if (const auto watcher = watched_.find(&window); watcher != watched_.end())
        watcher->second(Managed::mapped);
}
