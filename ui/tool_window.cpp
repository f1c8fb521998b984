#include "ui/tool_window.h"

#include <QEvent>
#include <QIcon>

ToolWindow::ToolWindow(QWidget &window, platform::Platform &platform, const char *name,
                       const QString &caption, QString prefix)
    : window_(window), windows_(platform.windows), prefix_(std::move(prefix)),
      store_(platform.settings, platform.executable), placement_(window, platform.windows) {
    window.setObjectName(QLatin1String(name));
    window.setWindowTitle(caption);
    window.setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    window.installEventFilter(this);
}

void ToolWindow::restorePlacement(const PlacementDefaults &defaults) {
    store_.restorePlacement(placement_, prefix_, defaults);
}

void ToolWindow::savePosition() {
    store_.savePosition(placement_, prefix_);
}

bool ToolWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &window_)
        return false;
    if (event->type() == QEvent::Show && !event->spontaneous())
        windows_.prepareToolWindow(window_);
    // The window has no maximise button, but a manager can still maximise it (a double click
    // on the caption): undone, as a sizable tool window is never maximised, so the next close
    // stores where the user had put it.
    if (event->type() == QEvent::WindowStateChange && window_.isMaximized())
        window_.setWindowState(window_.windowState() & ~Qt::WindowMaximized);
    return false;
}
