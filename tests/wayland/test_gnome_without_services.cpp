// The GNOME desktop where the session has neither the desktop portal nor the session manager:
// it says so at start, naming what to install.

#include "no_desktop.h"
#include "platform/gnome/gnome_desktop.h"
#include "support/test_platform.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

class TestGnomeWithoutServices : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QProcess bus;

private slots:
    // A bus of the test's own, where nothing is and nothing can be started.
    void initTestCase() {
        QFile config(dir.filePath("bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<busconfig><type>session</type><listen>unix:dir=" + dir.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                     "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        bus.start("dbus-daemon",
                  {"--nofork", "--print-address=1", "--config-file=" + config.fileName()});
        QVERIFY(bus.waitForReadyRead(10000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    }
    void cleanupTestCase() {
        bus.terminate();
        bus.waitForFinished(5000);
    }

    void saysWhatIsMissing() {
        NoDesktop xwayland;
        Journal journal;
        RecordingSettings settings(journal);
        QString error;
        try {
            platform::gnome::GnomeDesktop desktop(xwayland, settings);
        } catch (const std::runtime_error &e) {
            error = QString::fromStdString(e.what());
        }
        QVERIFY2(error.contains("neither the desktop portal") && error.contains("gnome-session"),
                 qPrintable(error));
    }
};

QTEST_MAIN(TestGnomeWithoutServices)
#include "test_gnome_without_services.moc"
