// The zip's program under wine, seen from outside by a client of the test's own on the X server
// wine draws on, as the end-to-end tests see the Linux program: screen pixels where the controls
// stand. wine draws the window's frame into its X window, so the client area's corner comes from
// the Windows side (win32_tool).

#include "support/sweep.h"
#include "support/x11_support.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <X11/Xlib.h>
#include <algorithm>

using namespace x11test;

namespace {

// Runs a command to its end; its output, or nothing when it failed.
std::optional<QString> run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

class TestZipUnderWine : public QObject {
    Q_OBJECT

    const QString wine = qEnvironmentVariable("WINE");
    QTemporaryDir scratch;
    QProcess program;
    QPoint client;
    XWindow mainWindow = 0;

private slots:
    void initTestCase() {
        QVERIFY2(!wine.isEmpty(), "run under scripts/with-wine --display");
        QVERIFY(
            run(QStringLiteral(ZARN_UNPACK_ZIP), {QStringLiteral(ZARN_WINDOWS_BUILD),
                                                  QStringLiteral(ZARN_ZIP_NAME), scratch.path()}));
        // Started as a user starts it: from its folder, with nothing of the toolkit on the path.
        const QString folder = scratch.filePath(QStringLiteral(ZARN_ZIP_NAME));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("WINEPATH"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder);
        // Stored far beyond the virtual screen, as on a monitor no longer there: nothing on
        // Windows pulls a window back, and a tool window has no taskbar button to find it by.
        for (const char *key : {"MAIN-Left", "MAIN-Top"})
            QVERIFY(run(wine, {"reg", "add", "HKCU\\Software\\VT-ZARN-ON\\VT-ZARN-ON", "/v", key,
                               "/t", "REG_SZ", "/d", "150000", "/f"}));
        program.start(wine, {folder + QStringLiteral("/VT-ZARN-ON.exe")});
        XClient x;
        const auto main = x.waitForClient(QStringLiteral("ZARN-ON-V2"), 30000);
        QVERIFY2(main, "no main window on the display");
        mainWindow = *main;
        const auto corner =
            run(wine, {QStringLiteral(ZARN_WIN32_TOOL), QStringLiteral("client"), x.title(*main)});
        QVERIFY(corner);
        const QStringList numbers = corner->split(' ');
        QCOMPARE(numbers.size(), 4);
        client = QPoint(numbers[0].toInt(), numbers[1].toInt());
        // The client area lies inside the X window: the frame is around it, not beside it.
        QVERIFY2(x.clientGeometry(*main).contains(
                     QRect(client, QSize(numbers[2].toInt(), numbers[3].toInt()))),
                 qPrintable(*corner));
    }

    void cleanupTestCase() {
        program.kill();
        program.waitForFinished();
    }

    // Whole on the screen, where it was stored far beyond it.
    void theWindowIsOnTheScreen() {
        XClient x;
        const QRect screen(0, 0, DisplayWidth(x.display(), 0), DisplayHeight(x.display(), 0));
        const QRect window = x.clientGeometry(mainWindow);
        QVERIFY2(screen.contains(window), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(window.x())
                                                         .arg(window.y())
                                                         .arg(window.width())
                                                         .arg(window.height())));
    }

    // One lamp lit at a time, moving one place a step, dark at the ends; within three seconds
    // every lamp has been lit and the sweep has gone round (sixteen steps) at least once.
    void theLitLampSweepsAlongTheRow() {
        const auto samples = sampleRows([&] { return lampRow(client); }, 3000);
        for (const RowSample &s : samples)
            QVERIFY2(!s.row.contains('?') && s.row.count('R') <= 1, qPrintable(s.row));
        // The order only: wine's timers under load are no measure of the program's.
        const QString fault = sweepFault(samples, false);
        QVERIFY2(fault.isEmpty(), qPrintable(fault + ": " + rows(samples)));
        QVERIFY2(changes(samples) >= 16, qPrintable(rows(samples)));
        for (int lamp = 0; lamp < zarnLampCount; ++lamp)
            QVERIFY2(std::any_of(samples.begin(), samples.end(),
                                 [&](const RowSample &s) { return s.row[lamp] == 'R'; }),
                     qPrintable(QString::number(lamp + 1)));
    }

    void theCountdownChangesOnceASecond() {
        const QRect box = clientRect(client, zarnCountdownBox);
        QImage last = grab(box);
        int changes = 0;
        for (QDeadlineTimer end(4500); !end.hasExpired(); QTest::qWait(20)) {
            const QImage now = grab(box);
            changes += now != last;
            last = now;
        }
        QVERIFY2(changes >= 4 && changes <= 5, qPrintable(QString::number(changes)));
    }
};

QTEST_MAIN(TestZipUnderWine)
#include "test_zip_under_wine.moc"
