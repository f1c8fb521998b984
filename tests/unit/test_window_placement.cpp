// A tool window's placement against the frames window managers give: the client a frame leaves,
// and a frame told only once the window is shown, or told again otherwise.

#include "support/test_platform.h"
#include "ui/tool_window.h"

#include <QTest>

namespace {

// Manager frames as measured (left, top, right, bottom).
const QMargins standard = WindowPlacement::standardFrame;
const QMargins thin{1, 20, 1, 5};    // openbox: a pixel higher than the standard frame
const QMargins thick{4, 39, 4, 4};   // metacity
const QMargins capOnly{0, 35, 0, 0}; // mutter: no visible sides
const QMargins wide{5, 42, 5, 5};    // metacity's answer before the map

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT

    std::unique_ptr<TestPlatform> test;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ToolWindow> frame;

    // A window placed at the main window's defaults, as its load step places it.
    void open(std::optional<QMargins> toldBeforeShow) {
        window = std::make_unique<QWidget>(nullptr, toolWindowFlags);
        frame = std::make_unique<ToolWindow>(*window, test->platform, "PLACED", "placed",
                                             QStringLiteral("MAIN"));
        if (toldBeforeShow)
            test->windows.giveFrame(*window, *toldBeforeShow);
        frame->restorePlacement({1000, 1000, 2295, 1725});
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QRect outer() const {
        return window->geometry().marginsAdded(*test->windows.frameExtents(*window));
    }

private slots:
    void init() { test = std::make_unique<TestPlatform>(); }
    void cleanup() {
        frame.reset();
        window.reset();
        test.reset();
    }

    // The outer size less the frame, but never less than the layout's client, 145 x 91 at the
    // default 153 x 115.
    void theClientIsNeverLessThanTheLayouts_data() {
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("client");
        QTest::newRow("standard") << standard << QSize(145, 91);
        QTest::newRow("thinner sides, a higher cap") << thin << QSize(151, 91);
        QTest::newRow("thicker all round") << thick << QSize(145, 91);
        QTest::newRow("only a cap") << capOnly << QSize(153, 91);
        QTest::newRow("none") << QMargins() << QSize(153, 115);
    }
    void theClientIsNeverLessThanTheLayouts() {
        QFETCH(QMargins, frame);
        QFETCH(QSize, client);
        QCOMPARE(WindowPlacement::clientSize(QSize(153, 115), frame), client);
        open(frame);
        QCOMPARE(window->size(), client);
        QCOMPARE(outer().topLeft(), QPoint(67, 67));
    }

    // Whatever the manager said before the window was shown, the frame it gives then is the
    // one the window ends up placed for: the corner where it was put, the client as that frame
    // asks, the position read back as it was set.
    void aFrameToldLateLeavesTheCornerInPlace_data() {
        QTest::addColumn<std::optional<QMargins>>("before");
        QTest::addColumn<QMargins>("after");
        QTest::newRow("nothing told before the map") << std::optional<QMargins>() << capOnly;
        QTest::newRow("another frame told before") << std::optional<QMargins>(wide) << thick;
        QTest::newRow("the same frame told again") << std::optional<QMargins>(thin) << thin;
    }
    void aFrameToldLateLeavesTheCornerInPlace() {
        QFETCH(std::optional<QMargins>, before);
        QFETCH(QMargins, after);
        open(before);
        test->windows.giveFrame(*window, after);
        QCOMPARE(outer().topLeft(), QPoint(67, 67));
        QCOMPARE(window->size(), WindowPlacement::clientSize(QSize(153, 115), after));
        QCOMPARE(frame->placement().left(), 1000.f);
        QCOMPARE(frame->placement().top(), 1000.f);
    }

    // A window moved or resized since it was put, by the user or by a maximise, is theirs: a
    // new frame then moves nothing.
    void aFrameChangeLeavesAMovedWindowAlone_data() {
        QTest::addColumn<QRect>("movedTo"); // the client
        QTest::newRow("moved") << QRect(300, 200, 145, 91);
        QTest::newRow("resized") << QRect(71, 87, 400, 300);
    }
    void aFrameChangeLeavesAMovedWindowAlone() {
        QFETCH(QRect, movedTo);
        open(standard);
        window->setGeometry(movedTo);
        test->windows.giveFrame(*window, thick);
        QCOMPARE(window->geometry(), movedTo);
    }

    // A loaded manager can still act on an earlier request after a later one: it maps the
    // window, or tells it another frame, while the window stands where that earlier request put
    // it. The window still ends where the last one puts it.
    void anEarlierRequestActedOnLateIsOvertaken_data() {
        QTest::addColumn<QRect>("standsAt"); // the client, where the manager left it
        QTest::addColumn<bool>("mapped");    // or told the thick frame
        QTest::addColumn<QMargins>("endsFor");
        QTest::newRow("mapped as first asked") << QRect(71, 87, 145, 91) << true << capOnly;
        QTest::newRow("mapped at the first size") << QRect(67, 102, 145, 91) << true << capOnly;
        QTest::newRow("framed as first asked") << QRect(71, 87, 145, 91) << false << thick;
    }
    void anEarlierRequestActedOnLateIsOvertaken() {
        QFETCH(QRect, standsAt);
        QFETCH(bool, mapped);
        QFETCH(QMargins, endsFor);
        open(standard);                            // the client asked for at 71,87 145x91
        test->windows.giveFrame(*window, capOnly); // and then at 67,102 153x91
        window->setGeometry(standsAt);
        if (mapped)
            test->windows.map(*window);
        else
            test->windows.giveFrame(*window, thick);
        QCOMPARE(outer().topLeft(), QPoint(67, 67));
        QCOMPARE(window->size(), WindowPlacement::clientSize(QSize(153, 115), endsFor));
    }

    // A manager that places windows itself maps the window elsewhere than it was put: while
    // it stands there, a close stores what was set; once the user moves it, where it is.
    void aPlaceTheManagerChoseIsNotStored() {
        open(standard);
        window->setGeometry(QRect(QPoint(567, 314), window->size()));
        test->windows.map(*window);
        QCOMPARE(frame->placement().left(), 1000.f);
        QCOMPARE(frame->placement().top(), 1000.f);
        window->setGeometry(QRect(QPoint(304, 220), window->size())); // the frame at 300, 200
        QCOMPARE(frame->placement().left(), 4500.f);
        QCOMPARE(frame->placement().top(), 3000.f);
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
