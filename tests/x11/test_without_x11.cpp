// The X11 backends where the toolkit does not run on X11: each says so instead of failing later.

#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_window_system.h"
#include "support/thrown.h"

#include <QGuiApplication>
#include <QTest>
#include <functional>

class TestWithoutX11 : public QObject {
    Q_OBJECT

private slots:
    void eachBackendSaysThereIsNoX11_data() {
        QTest::addColumn<std::function<void()>>("create");
        QTest::newRow("desktop") << std::function<void()>([] { platform::x11::X11Desktop(); });
        QTest::newRow("window system")
            << std::function<void()>([] { platform::x11::X11WindowSystem(); });
    }
    void eachBackendSaysThereIsNoX11() {
        QFETCH(std::function<void()>, create);
        QCOMPARE(QGuiApplication::platformName(), "offscreen");
        const QString error = thrownMessage(create);
        QVERIFY2(error.contains("not running on an X11"), qPrintable(error));
    }
};

QTEST_MAIN(TestWithoutX11)
#include "test_without_x11.moc"
