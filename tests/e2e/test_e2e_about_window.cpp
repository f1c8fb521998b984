// The About window of the running program on a real X server and window manager: opened from
// the About button with a real click, where its frame stands, the picture on the screen, its
// modality to the main window, and an unreadable stored position ending the program.

#include "support/x11_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace x11test;

namespace {

const QString aboutTitle = QStringLiteral("VANTREL - ZARN-ON-V2");

QPoint aboutButton(const XClient &x, XWindow main) {
    return clientRect(x, main, zarnAboutButton).center();
}

int aboutWindows(const XClient &x) {
    int count = 0;
    for (XWindow w : x.clients())
        count += x.title(w) == aboutTitle;
    return count;
}

// The share of the picture's pixels that the screen shows at the picture box's inside.
double pictureShown(const XClient &x, XWindow about) {
    const QImage picture =
        QImage(QStringLiteral(":/about-picture.jpg")).convertToFormat(QImage::Format_RGB32);
    const QImage screen = grabScreen();
    const QPoint corner = clientPoint(x, about, 120, 1320) + QPoint(2, 2);
    int matching = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int px = 0; px < picture.width(); ++px) {
            const QColor a = picture.pixelColor(px, y);
            const QColor b = screen.pixelColor(corner + QPoint(px, y));
            matching += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())}) <= 8;
        }
    return double(matching) / (picture.width() * picture.height());
}

} // namespace

class TestAboutWindowEndToEnd : public QObject {
    Q_OBJECT

    // Clicks the main window's About button and waits for the About window.
    static XWindow openAbout(XClient &x, XWindow main) {
        x.click(aboutButton(x, main));
        return x.waitForClient(aboutTitle).value_or(0);
    }

private slots:
    void atTheDefaultsModalToTheMainWindow() {
        XClient x;
        ProgramRun run;
        const XWindow main = run.startMainWindow(x);
        QVERIFY(main);
        const XWindow about = openAbout(x, main);
        QVERIFY(about);

        QCOMPARE(x.property(about, "WM_TRANSIENT_FOR"), std::vector<unsigned long>{main});
        const QStringList state = x.atomNames(about, "_NET_WM_STATE");
        QVERIFY2(state.contains("_NET_WM_STATE_MODAL"), qPrintable(state.join(' ')));
        QVERIFY2(state.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(state.join(' ')));
        QCOMPARE(x.atomNames(about, "_NET_WM_WINDOW_TYPE").value(0), "_NET_WM_WINDOW_TYPE_UTILITY");
        // 1000 twips is 66.7 pixels; 5205 x 5430 is 347 x 362, one more high for openbox's frame,
        // which is a pixel higher than the standard one.
        QTRY_COMPARE(x.frameGeometry(about), QRect(67, 67, 347, 363));

        // The picture, also once the topmost keeper has raised the main window below it.
        QVERIFY(waitFor([&] { return pictureShown(x, about) > 0.99; }));
        QTest::qWait(1500);
        QVERIFY2(pictureShown(x, about) > 0.99,
                 qPrintable(QString::number(pictureShown(x, about))));

        // The key that presses the focused OK closes the window and saves its position.
        QTRY_COMPARE(x.activeWindow(), about);
        x.key("space");
        QTRY_COMPARE(aboutWindows(x), 0);
        const QString settings = run.readSettings();
        QVERIFY2(settings.contains("ABOUT-Left=1000\n") && settings.contains("ABOUT-Top=1000\n"),
                 qPrintable(settings));
        QVERIFY2(!settings.contains("ABOUT-Width") && !settings.contains("ABOUT-Height"),
                 qPrintable(settings));

        x.closeThroughManager(main);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
    }

    void atAStoredPlaceWhileTheMainWindowGoesOn() {
        XClient x;
        ProgramRun run;
        run.writeSettings("[General]\nABOUT-Left=3000\nABOUT-Top=1500\nABOUT-Width=6000\n"
                          "ABOUT-Height=6000\n");
        const XWindow main = run.startMainWindow(x);
        QVERIFY(main);
        XWindow about = openAbout(x, main);
        QVERIFY(about);
        QTRY_COMPARE(x.frameGeometry(about), QRect(200, 100, 400, 401));
        QVERIFY(waitFor([&] { return pictureShown(x, about) > 0.99; }));

        // The main window's button lies uncovered, yet clicking it opens nothing.
        x.click(aboutButton(x, main));
        QTest::qWait(500);
        QCOMPARE(aboutWindows(x), 1);

        // Meanwhile the lamps go on sweeping.
        QSet<QString> rows;
        for (int i = 0; i < 20; ++i) {
            const QString row = lampRow(x, main);
            QVERIFY2(row.count('R') <= 1 && !row.contains('?'), qPrintable(row));
            rows << row;
            QTest::qWait(50);
        }
        QVERIFY2(rows.size() >= 4, qPrintable(QStringList(rows.values()).join(' ')));

        // Moved and closed through the manager: the new position is saved, the size is not.
        x.moveFrame(about, QPoint(250, 150));
        QTRY_COMPARE(x.frameGeometry(about).topLeft(), QPoint(250, 150));
        x.closeThroughManager(about);
        QTRY_COMPARE(aboutWindows(x), 0);
        const QString settings = run.readSettings();
        QVERIFY2(settings.contains("ABOUT-Left=3750\n") && settings.contains("ABOUT-Top=2250\n") &&
                     settings.contains("ABOUT-Width=6000\n"),
                 qPrintable(settings));

        // Opened again, it stands where it was left.
        about = openAbout(x, main);
        QVERIFY(about);
        QTRY_COMPARE(x.frameGeometry(about), QRect(250, 150, 400, 401));
        x.closeThroughManager(about);
        QTRY_COMPARE(aboutWindows(x), 0);
        x.closeThroughManager(main);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
    }

    void anUnreadableStoredPositionEndsTheProgram() {
        XClient x;
        ProgramRun run;
        run.writeSettings("[General]\nABOUT-Top=abc\n");
        const XWindow main = run.startMainWindow(x);
        QVERIFY(main);
        x.click(aboutButton(x, main));
        // The error default names the error in a message box; the About window never shows.
        const auto box = x.waitForClient(QStringLiteral("VT-ZARN-ON"));
        QVERIFY(box);
        QCOMPARE(aboutWindows(x), 0);
        x.closeThroughManager(*box);
        QCOMPARE(run.waitForExit(), std::optional<int>(1));
        QVERIFY(!run.readSettings().contains("ABOUT-Left"));
    }

    void aFailingSaveInOkEndsTheProgramBeforeTheClose() {
        XClient x;
        ProgramRun run;
        const XWindow main = run.startMainWindow(x);
        QVERIFY(main);
        const XWindow about = openAbout(x, main);
        QVERIFY(about);
        // A regular file where the settings folder belongs: no write can succeed.
        const QString folder = QFileInfo(run.settingsFile()).path();
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QTRY_COMPARE(x.activeWindow(), about);
        x.key("space");
        const auto box = x.waitForClient(QStringLiteral("VT-ZARN-ON"));
        QVERIFY(box);
        QVERIFY(x.viewable(about));
        x.closeThroughManager(*box);
        QCOMPARE(run.waitForExit(), std::optional<int>(1));
    }
};

QTEST_MAIN(TestAboutWindowEndToEnd)
#include "test_e2e_about_window.moc"
