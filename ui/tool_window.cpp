#include "ui/tool_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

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
    windows_.watchManager(window, [this](auto what) { placement_.managed(what); });
    // Once a change of screens has settled, a window it left off every screen comes back.
    const auto screensChanged = [this] {
        QTimer::singleShot(0, this, [this] { placement_.bringBackIfLost(); });
    };
    const auto watch = [this, screensChanged](QScreen *screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, screensChanged);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
    connect(qApp, &QGuiApplication::screenRemoved, this, screensChanged);
}

ToolWindow::~ToolWindow() {
    windows_.watchManager(window_, {});
}

void ToolWindow::restorePlacement(const PlacementDefaults &defaults) {
    store_.restorePlacement(placement_, prefix_, defaults);
    placement_.keepWithinReach();
}

void ToolWindow::savePosition() {
    store_.savePosition(placement_, prefix_);
}

bool ToolWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &window_)
        return false;
    if (event->type() == QEvent::Show && !event->spontaneous())
        windows_.prepareToolWindow(window_);
    if (event->type() == QEvent::Move)
        placement_.moved();
    // The window has no maximise button, but a manager can still maximise it (a double click
    // on the caption): undone, as a sizable tool window is never maximised, so the next close
    // stores where the user had put it.
    if (event->type() == QEvent::WindowStateChange && window_.isMaximized())
        window_.setWindowState(window_.windowState() & ~Qt::WindowMaximized);
    return false;
}
