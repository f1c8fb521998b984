// The program on a real X server and window manager: what the manager is told, where the frame
// stands, what the screen shows, and how a close ends it.

#include "support/x11_support.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace x11test;

namespace {

// Motif hint bits.
constexpr unsigned long funcResize = 0x2, funcMove = 0x4, funcMinimize = 0x8, funcMaximize = 0x10,
                        funcClose = 0x20;
constexpr unsigned long decorMinimize = 0x20, decorMaximize = 0x40;

// The display's one screen shown to programs as RandR monitors: its left and right halves, or
// the left one alone, as a second monitor plugged in or not. The screen is one monitor again
// once this goes.
class Monitors {
public:
    explicit Monitors(bool both) {
        ok_ = xrandr({"--setmonitor", "L", "640/169x1024/271+0+0", "screen"}) &&
              (!both || xrandr({"--setmonitor", "R", "640/169x1024/271+640+0", "none"}));
    }
    ~Monitors() {
        xrandr({"--delmonitor", "R"});
        xrandr({"--delmonitor", "L"});
    }
    bool ok() const { return ok_; }
    bool unplugSecond() { return xrandr({"--delmonitor", "R"}); }

private:
    static bool xrandr(const QStringList &arguments) {
        QProcess p;
        p.start("xrandr", arguments);
        return p.waitForFinished() && p.exitCode() == 0;
    }
    bool ok_ = false;
};

} // namespace

class TestMainWindowEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void whatTheManagerIsTold() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        QCOMPARE(x.title(w), QString(13, ' ') + "ZARN-ON-V2");
        QCOMPARE(x.atomNames(w, "_NET_WM_WINDOW_TYPE").value(0), "_NET_WM_WINDOW_TYPE_UTILITY");
        QVERIFY(x.atomNames(w, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"));

        const auto motif = x.property(w, "_MOTIF_WM_HINTS"); // flags, functions, decorations
        QVERIFY(motif.size() >= 3);
        QCOMPARE(motif[1] & (funcResize | funcMove | funcClose), funcResize | funcMove | funcClose);
        QCOMPARE(motif[1] & (funcMinimize | funcMaximize), 0ul);
        QCOMPARE(motif[2] & (decorMinimize | decorMaximize), 0ul);
        const QStringList allowed = x.atomNames(w, "_NET_WM_ALLOWED_ACTIONS");
        for (const char *action :
             {"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE"})
            QVERIFY2(allowed.contains(action), action);
        // The icon: one 100 x 100 image.
        const auto icon = x.property(w, "_NET_WM_ICON");
        QVERIFY(icon.size() >= 2);
        QCOMPARE(icon[0], 100ul);
        QCOMPARE(icon[1], 100ul);
    }

    void outerPlacement_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QRect>("frame");
        // openbox's frame (1, 1, 20, 5) is a pixel higher than the standard one: the window is a
        // pixel higher than stored, so the layout's client fits.
        QTest::newRow("defaults") << "" << QRect(67, 67, 153, 116);
        QTest::newRow("stored")
            << "MAIN-Left=4500\nMAIN-Top=3000\nMAIN-Width=3000\nMAIN-Height=2250\n"
            << QRect(300, 200, 200, 151);
        QTest::newRow("left of the screen") << "MAIN-Left=-300\nMAIN-Top=150\n"
                                            << QRect(-20, 10, 153, 116);
        // Off the screen but for a sliver: whole on it, where the manager would leave a corner.
        QTest::newRow("far beyond the screen") << "MAIN-Left=150000\nMAIN-Top=150000\n"
                                               << QRect(1280 - 153, 1024 - 116, 153, 116);
    }
    void outerPlacement() {
        QFETCH(QString, stored);
        QFETCH(QRect, frame);
        XClient x;
        ProgramRun run;
        if (!stored.isEmpty())
            run.writeSettings("[General]\n" + stored);
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        QTRY_COMPARE(x.frameGeometry(w), frame);
    }

    void positionRoundTripsWithoutCreeping() {
        XClient x;
        QString settings;
        {
            ProgramRun run;
            const XWindow w = run.startMainWindow(x);
            QVERIFY(w);
            x.moveFrame(w, QPoint(400, 250));
            QTRY_COMPARE(x.frameGeometry(w).topLeft(), QPoint(400, 250));
            x.closeThroughManager(w);
            QCOMPARE(run.waitForExit(), std::optional<int>(0));
            settings = run.readSettings();
            QVERIFY2(settings.contains("MAIN-Left=6000\n") && settings.contains("MAIN-Top=3750\n"),
                     qPrintable(settings));
            // Only the position is stored.
            QCOMPARE(
                settings.count(QRegularExpression("^MAIN-", QRegularExpression::MultilineOption)),
                2);

            // Twice more, unmoved: the same place and the same file.
            for (int again = 0; again < 2; ++again) {
                const XWindow w2 = run.startMainWindow(x);
                QVERIFY(w2);
                QTRY_COMPARE(x.frameGeometry(w2), QRect(400, 250, 153, 116));
                x.closeThroughManager(w2);
                QCOMPARE(run.waitForExit(), std::optional<int>(0));
                QCOMPARE(run.readSettings(), settings);
            }
        }
    }

    // Stored on a second monitor: there while it is, else whole on the first, the file left as
    // it was until the close stores where the window stands.
    void aWindowOffEveryMonitorComesOnTheFirst_data() {
        QTest::addColumn<bool>("both");     // the second monitor there at the start
        QTest::addColumn<bool>("unplug");   // and unplugged while the program runs
        QTest::addColumn<QRect>("frame");   // where the window then stands
        QTest::addColumn<QString>("saved"); // what the close stores
        const QString asStored = "[General]\nMAIN-Left=13500\nMAIN-Top=3000\n";
        const QString onFirst = "[General]\nMAIN-Left=7305\nMAIN-Top=3000\n";
        QTest::newRow("both monitors") << true << false << QRect(900, 200, 153, 116) << asStored;
        QTest::newRow("only the first") << false << false << QRect(487, 200, 153, 116) << onFirst;
        QTest::newRow("the second unplugged while running")
            << true << true << QRect(487, 200, 153, 116) << onFirst;
    }
    void aWindowOffEveryMonitorComesOnTheFirst() {
        QFETCH(bool, both);
        QFETCH(bool, unplug);
        QFETCH(QRect, frame);
        QFETCH(QString, saved);
        Monitors monitors(both);
        QVERIFY(monitors.ok());
        XClient x;
        ProgramRun run;
        const QString stored = "[General]\nMAIN-Left=13500\nMAIN-Top=3000\n";
        run.writeSettings(stored);
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        if (unplug) {
            QTRY_COMPARE(x.frameGeometry(w), QRect(900, 200, 153, 116));
            QTRY_VERIFY(lampRow(x, w).contains('R'));
            QVERIFY(monitors.unplugSecond());
        }
        QTRY_COMPARE(x.frameGeometry(w), frame);
        QTRY_VERIFY(lampRow(x, w).contains('R'));
        QCOMPARE(run.readSettings(), stored);
        x.closeThroughManager(w);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        QCOMPARE(run.readSettings(), saved);
    }

    void theScreenShowsTheSweep() {
        XClient x;
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        auto greenInStrip = [&](const QImage &screen) {
            int green = 0;
            const QPoint strip = clientRect(x, w, zarnTitleStrip).topLeft();
            for (int dx = 0; dx < 129; ++dx)
                for (int dy = 0; dy < 17; ++dy) {
                    const QColor c = screen.pixelColor(strip + QPoint(dx, dy));
                    green += c.green() > 200 && c.red() < 60;
                }
            return green;
        };
        // Viewable comes before the first paint.
        QTRY_VERIFY(greenInStrip(grabScreen()) > 20);
        QSet<QString> rows;
        for (int i = 0; i < 40; ++i) {
            const QImage screen = grabScreen();
            const QString row = lampRow(x, w);
            QVERIFY2(row.count('R') <= 1 && !row.contains('?'), qPrintable(row));
            rows << row;
            // The panel around the lamps stays black; the title strip is black with green text.
            QCOMPARE(screen.pixelColor(clientPoint(x, w, 180, 400)), QColor(0, 0, 0));
            QCOMPARE(screen.pixelColor(clientPoint(x, w, 1995, 560)), QColor(0, 0, 0));
            QCOMPARE(screen.pixelColor(clientPoint(x, w, 300, 60)), QColor(0, 0, 0));
            QVERIFY2(greenInStrip(screen) > 20, "the title strip's caption is not drawn in green");
            QTest::qWait(45);
        }
        // Over nearly two seconds the light has moved along the row.
        QVERIFY2(rows.size() >= 6, qPrintable(QStringList(rows.values()).join(' ')));
    }
};

QTEST_MAIN(TestMainWindowEndToEnd)
#include "test_e2e_main_window.moc"
