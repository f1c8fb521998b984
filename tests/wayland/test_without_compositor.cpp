// The Wayland desktop where the session's compositor cannot be reached: it says which one.

#include "platform/wayland/wayland_desktop.h"
#include "support/no_desktop.h"

#include <QTest>
#include <stdexcept>

// Points WAYLAND_DISPLAY at a socket that does not exist, constructs the desktop and checks that
// the exception's text names the path that was tried.
class TestWithoutCompositor : public QObject {
    Q_OBJECT

private slots:
    void saysWhichCompositorIsMissing() {
        qputenv("WAYLAND_DISPLAY", "/nonexistent/wayland-9");
        NoDesktop xwayland;
        QString error;
        try {
            platform::wayland::WaylandDesktop desktop(xwayland, true);
        } catch (const std::runtime_error &e) {
            error = QString::fromStdString(e.what());
        }
        // A constructor that does not throw leaves the error empty, which fails here too.
        QVERIFY2(error.contains("cannot reach the Wayland compositor") &&
                     error.contains("WAYLAND_DISPLAY=/nonexistent/wayland-9"),
                 qPrintable(error));
    }
};

QTEST_MAIN(TestWithoutCompositor)
#include "test_without_compositor.moc"
