// Where both windows open and what they store, under the window manager the test runs beside
// (scripts/with-display --wm NAME): the first start at the defaults, a move and a close, and
// closes and starts without a move, which must leave the window and the file as they were.

#include "support/x11_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace x11test;

namespace {

const QString aboutTitle = QStringLiteral("VANTREL - ZARN-ON-V2");

// The frame the manager gives, left, right, top, bottom; empty before it tells.
QMargins extents(const XClient &x, XWindow w) {
    const auto e = x.property(w, "_NET_FRAME_EXTENTS");
    return e.size() == 4 ? QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])) : QMargins();
}

// The client a window of this outer size must get under this frame: the outer size less the
// frame, but never less than the client the layout was made for (its outer size less the
// standard frame of 4, 4, 20, 4 pixels), so a thicker frame cuts nothing off.
QSize clientFor(QSize outer, QMargins frame) {
    return QSize(std::max(outer.width() - frame.left() - frame.right(), outer.width() - 8),
                 std::max(outer.height() - frame.top() - frame.bottom(), outer.height() - 24));
}

// Waits until the window's frame stands at corner, known and with the client it must have,
// and still stands there a moment later: a manager that moves the window once more after it
// was first seen in place counts as moving it.
void expectPlaced(const XClient &x, XWindow w, QPoint corner, QSize outer) {
    const auto placed = [&] {
        const QMargins frame = extents(x, w);
        return x.property(w, "_NET_FRAME_EXTENTS").size() == 4 &&
               x.frameGeometry(w).topLeft() == corner &&
               x.clientGeometry(w).size() == clientFor(outer, frame);
    };
    const auto say = [&] {
        const QMargins f = extents(x, w);
        return QStringLiteral("frame %1,%2 %3x%4, extents %5 %6 %7 %8, client %9x%10")
            .arg(x.frameGeometry(w).x())
            .arg(x.frameGeometry(w).y())
            .arg(x.frameGeometry(w).width())
            .arg(x.frameGeometry(w).height())
            .arg(f.left())
            .arg(f.right())
            .arg(f.top())
            .arg(f.bottom())
            .arg(x.clientGeometry(w).width())
            .arg(x.clientGeometry(w).height());
    };
    QVERIFY2(waitFor(placed, 10000), qPrintable(say()));
    QTest::qWait(700);
    QVERIFY2(placed(), qPrintable(say()));
}

// A failure inside expectPlaced ends the test function too.
#define EXPECT_PLACED(...)                                                                         \
    do {                                                                                           \
        expectPlaced(__VA_ARGS__);                                                                 \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// The window named, as the manager frames it, waited for until it is viewable.
XWindow waitViewable(const XClient &x, const QString &title) {
    const auto w = x.waitForClient(title);
    if (!w || !waitFor([&] { return x.viewable(*w); }))
        return 0;
    return *w;
}

QString storedPosition(const QString &settings, const QString &prefix) {
    QStringList lines;
    for (const QString &key : {QStringLiteral("Left"), QStringLiteral("Top")}) {
        const QRegularExpression line("^" + prefix + "-" + key + "=(.*)$",
                                      QRegularExpression::MultilineOption);
        lines << line.match(settings).captured(1);
    }
    return lines.join(',');
}

} // namespace

class TestPlacementUnderWindowManagers : public QObject {
    Q_OBJECT

    // Starts the program and waits for its main window framed at corner; 0 when it is not.
    static XWindow startPlaced(const XClient &x, ProgramRun &run, QPoint corner, QSize outer) {
        const XWindow w = run.startMainWindow(x);
        if (!w || !waitViewable(x, QStringLiteral("ZARN-ON-V2")))
            return 0;
        expectPlaced(x, w, corner, outer);
        return QTest::currentTestFailed() ? 0 : w;
    }
    static void closeAndExpect(XClient &x, ProgramRun &run, XWindow w, const QString &settings) {
        x.closeThroughManager(w);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        QCOMPARE(run.readSettings(), settings);
    }

private slots:
    // 1000 twips is 66.7 pixels; the default outer size 2295 x 1725 is 153 x 115.
    void theMainWindowOpensWhereItWasLeft() {
        XClient x;
        ProgramRun run;
        XWindow w = startPlaced(x, run, QPoint(67, 67), QSize(153, 115));
        QVERIFY(w);
        const QSize client = x.clientGeometry(w).size();

        x.moveFrame(w, QPoint(300, 180));
        QTRY_COMPARE(x.frameGeometry(w).topLeft(), QPoint(300, 180));
        x.closeThroughManager(w);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        const QString settings = run.readSettings();
        QCOMPARE(storedPosition(settings, "MAIN"), QStringLiteral("4500,2700"));

        for (int cycle = 1; cycle <= 3 && !QTest::currentTestFailed(); ++cycle) {
            w = startPlaced(x, run, QPoint(300, 180), QSize(153, 115));
            QVERIFY(w);
            // The same client at every start, whenever the manager told its frame.
            QCOMPARE(x.clientGeometry(w).size(), client);
            closeAndExpect(x, run, w, settings);
        }
    }

    // A size stored by another party is applied the same way at every start.
    void aStoredSizeIsAppliedAlike() {
        XClient x;
        ProgramRun run;
        const QString settings =
            "[General]\nMAIN-Left=4500\nMAIN-Top=3000\nMAIN-Width=3000\nMAIN-Height=2250\n";
        run.writeSettings(settings);
        QSize client;
        for (int cycle = 1; cycle <= 2 && !QTest::currentTestFailed(); ++cycle) {
            const XWindow w = startPlaced(x, run, QPoint(300, 200), QSize(200, 150));
            QVERIFY(w);
            if (cycle == 1)
                client = x.clientGeometry(w).size();
            QCOMPARE(x.clientGeometry(w).size(), client);
            closeAndExpect(x, run, w, settings);
        }
    }

    // The About window the same way, opened with a click on the About button; 5205 x 5430 is
    // 347 x 362.
    void theAboutWindowOpensWhereItWasLeft() {
        XClient x;
        ProgramRun run;
        run.writeSettings("[General]\nMAIN-Left=6000\nMAIN-Top=7500\n");
        const XWindow main = startPlaced(x, run, QPoint(400, 500), QSize(153, 115));
        QVERIFY(main);
        const auto open = [&] {
            x.click(clientRect(x, main, zarnAboutButton).center());
            return waitViewable(x, aboutTitle);
        };

        XWindow about = open();
        QVERIFY(about);
        EXPECT_PLACED(x, about, QPoint(67, 67), QSize(347, 362));
        x.moveFrame(about, QPoint(500, 40));
        QTRY_COMPARE(x.frameGeometry(about).topLeft(), QPoint(500, 40));
        x.closeThroughManager(about);
        QTRY_VERIFY(!x.waitForClient(aboutTitle, 0));
        const QString settings = run.readSettings();
        QCOMPARE(storedPosition(settings, "ABOUT"), QStringLiteral("7500,600"));

        for (int cycle = 1; cycle <= 2; ++cycle) {
            about = open();
            QVERIFY(about);
            EXPECT_PLACED(x, about, QPoint(500, 40), QSize(347, 362));
            x.closeThroughManager(about);
            QTRY_VERIFY(!x.waitForClient(aboutTitle, 0));
            QCOMPARE(run.readSettings(), settings);
        }
        x.closeThroughManager(main);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
    }
};

QTEST_MAIN(TestPlacementUnderWindowManagers)
#include "test_e2e_placement.moc"
