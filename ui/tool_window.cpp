#include "ui/tool_window.h"

#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

namespace {

// Read as the PNG it is: left to find the format itself, the toolkit loads every image plug-in
// to ask each whether it reads the file.
QIcon programIcon() {
    QImageReader reader(QStringLiteral(":/icon.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

} // namespace

ToolWindow::ToolWindow(QWidget &window, platform::Platform &platform, const char *name,
                       const QString &caption, QString prefix)
    : window_(window), windows_(platform.windows), prefix_(std::move(prefix)),
      store_(platform.settings, platform.executable), placement_(window, platform.windows) {
    window.setObjectName(QLatin1String(name));
    window.setWindowTitle(caption);
    window.setWindowIcon(programIcon());
    window.installEventFilter(this);
}

void ToolWindow::restorePlacement(const PlacementDefaults &defaults) {
    store_.restorePlacement(placement_, prefix_, defaults);
}

void ToolWindow::savePosition() {
    store_.savePosition(placement_, prefix_);
}

bool ToolWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &window_ && event->type() == QEvent::Show && !event->spontaneous())
        windows_.prepareToolWindow(window_);
    return false;
}
