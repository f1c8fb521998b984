// What each step of the sweep asks to be drawn, and what the window's image holds after it: the
// lamps the step changed, exactly where they show (a higher lamp covers its neighbour's edge),
// whether the window system fills them on the screen or the panel repaints them (the system
// cannot fill, or something lies over the lamps). grab() paints the window afresh, so it shows
// nothing of this; the regions are recorded as they are asked for.

#include "scanner_window/zarn_on_main.h"
#include "support/test_platform.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QTest>
#include <functional>

namespace {

class RecordingFills : public OffscreenWindowSystem {
public:
    bool onScreen = true; // false: as a system that cannot fill
    QWidget *drawnOn = nullptr;
    std::vector<Fill> fills;
    bool fill(QWidget &window, std::span<const Fill> asked) override {
        drawnOn = &window;
        fills.insert(fills.end(), asked.begin(), asked.end());
        return onScreen;
    }
};

// The paint events' regions of one widget.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

enum class Path { fills, noFills, covered };

// The main window drawing on recorded fills, the panel's paints recorded.
struct Sweep {
    TestPlatform test;
    RecordingFills windows;
    platform::Platform platform{
        test.clock, test.settings, test.executable, windows, test.module1, test.shell, {}};
    ZARN_ON_MAIN window{platform};
    PaintRecorder recorder;

    bool start() {
        window.ZARN_BACKGROUND_LABEL->installEventFilter(&recorder);
        window.load();
        window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&window);
        QCoreApplication::processEvents();
        return exposed;
    }
};

} // namespace

Q_DECLARE_METATYPE(Path)
Q_DECLARE_METATYPE(std::function<void(ZARN_ON_MAIN &, QWidget &)>)

class TestLampPainting : public QObject {
    Q_OBJECT

    // The part of lamp k the screen shows, in the window's coordinates: its own rectangle less
    // the next lamp's, which lies above it.
    static QRegion shown(const ZARN_ON_MAIN &window, int k) {
        QRegion area(window.ZARN_LABEL[k]->geometry());
        if (k + 1 < int(window.ZARN_LABEL.size()))
            area -= window.ZARN_LABEL[k + 1]->geometry();
        return area & window.ZARN_BACKGROUND_LABEL->geometry();
    }

    static QImage windowImage(ZARN_ON_MAIN &window) {
        QPaintDevice *device = window.backingStore()->paintDevice();
        if (!device || device->devType() != QInternal::Image)
            return {};
        return static_cast<QImage *>(device)->convertToFormat(QImage::Format_RGB32);
    }

    // Steps from..to drawn as path says: the lamps each step changed filled on `on` (in its
    // coordinates) or repainted, and the window's image what a fresh paint of it shows.
    static void checkSteps(Sweep &sweep, int from, int to, Path path, QWidget *on) {
        RecordingFills &windows = sweep.windows;
        ZARN_ON_MAIN &window = sweep.window;
        PaintRecorder &recorder = sweep.recorder;
        for (int step = from; step <= to; ++step) {
            std::vector<Colour> before;
            for (const ColourPatch *lamp : window.ZARN_LABEL)
                before.push_back(lamp->backColor());
            windows.fills.clear();
            windows.drawnOn = nullptr;
            recorder.painted = QRegion();
            sweep.test.clock.advance(100);
            QCoreApplication::processEvents();

            const QPoint origin = on->mapTo(&window, QPoint());
            QRegion changed;
            std::vector<platform::WindowSystem::Fill> expected;
            for (int k = 0; k < int(before.size()); ++k) {
                const Colour now = window.ZARN_LABEL[k]->backColor();
                if (now == before[k])
                    continue;
                changed += shown(window, k);
                for (const QRect &r : shown(window, k))
                    expected.push_back({r.translated(-origin), now.toQColor().rgb()});
            }
            QVERIFY2(!changed.isEmpty(), qPrintable(QString("step %1 changed no lamp").arg(step)));

            QRegion filled;
            for (const auto &f : windows.fills) {
                // One colour for each rectangle, the lamp's new colour.
                const auto match = std::find_if(expected.begin(), expected.end(),
                                                [&](const auto &e) { return e.area == f.area; });
                QVERIFY2(match != expected.end(), qPrintable(QString("step %1 filled %2,%3 %4x%5")
                                                                 .arg(step)
                                                                 .arg(f.area.x())
                                                                 .arg(f.area.y())
                                                                 .arg(f.area.width())
                                                                 .arg(f.area.height())));
                QCOMPARE(QColor(f.colour), QColor(match->colour));
                filled += f.area.translated(origin);
            }
            if (path != Path::fills) {
                // Asked, and not filled: nothing was drawn but by the repaint.
                QCOMPARE(filled, path == Path::noFills ? changed : QRegion());
                QCOMPARE(recorder.painted.translated(window.ZARN_BACKGROUND_LABEL->pos()), changed);
            } else {
                QCOMPARE(windows.drawnOn, on);
                QCOMPARE(filled, changed);
                QCOMPARE(int(windows.fills.size()), int(expected.size()));
                QVERIFY2(recorder.painted.isEmpty(), "the panel repainted as well");
            }

            // The window's image is what a fresh paint of it shows: an expose sends it.
            const QImage image = windowImage(window);
            QVERIFY(!image.isNull());
            const QImage truth = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect panel = window.ZARN_BACKGROUND_LABEL->geometry();
            QCOMPARE(image.copy(panel), truth.copy(panel));
        }
    }

private slots:
    void eachStepDrawsTheLampsItChanges_data() {
        QTest::addColumn<Path>("path");
        QTest::newRow("filled by the window system") << Path::fills;
        QTest::newRow("repainted where the system cannot fill") << Path::noFills;
        QTest::newRow("repainted under a widget lying over the lamps") << Path::covered;
    }
    void eachStepDrawsTheLampsItChanges() {
        QFETCH(Path, path);
        Sweep sweep;
        sweep.windows.onScreen = path == Path::fills;
        if (path == Path::covered) {
            auto *over = new QWidget(&sweep.window);
            over->setGeometry(sweep.window.ZARN_BACKGROUND_LABEL->geometry());
        }
        QVERIFY(sweep.start());

        // Two cycles: every lamp is lit and darkened from either side.
        checkSteps(sweep, 1, 32, path, &sweep.window);
    }

    // What decides where the lamps land and what covers them changes between two steps: the
    // steps after it are drawn as the window now stands, not as it stood. `over` is a widget
    // lying over the panel, above it unless a row's set-up says otherwise.
    void aChangeBetweenStepsIsDrawnAsTheWindowNowStands_data() {
        using Change = std::function<void(ZARN_ON_MAIN &, QWidget & over)>;
        QTest::addColumn<Change>("setUp");
        QTest::addColumn<Change>("change");
        QTest::addColumn<Path>("before");
        QTest::addColumn<Path>("after");
        QTest::addColumn<bool>("onPanel"); // drawn on the panel's own native window after it
        const Change nothing = [](ZARN_ON_MAIN &, QWidget &) {};
        const Change hideOver = [](ZARN_ON_MAIN &, QWidget &over) { over.hide(); };
        QTest::newRow("a widget shown over the lamps")
            << hideOver << Change([](ZARN_ON_MAIN &, QWidget &over) { over.show(); }) << Path::fills
            << Path::covered << false;
        QTest::newRow("the widget over the lamps hidden")
            << nothing << hideOver << Path::covered << Path::fills << false;
        QTest::newRow("a widget raised over the lamps")
            << Change([](ZARN_ON_MAIN &, QWidget &over) { over.lower(); })
            << Change([](ZARN_ON_MAIN &, QWidget &over) { over.raise(); }) << Path::fills
            << Path::covered << false;
        QTest::newRow("the widget over the lamps lowered under them")
            << nothing << Change([](ZARN_ON_MAIN &, QWidget &over) { over.lower(); })
            << Path::covered << Path::fills << false;
        QTest::newRow("the widget over the lamps moved away")
            << nothing << Change([](ZARN_ON_MAIN &w, QWidget &over) {
                   over.move(w.ZARN_BACKGROUND_LABEL->geometry().bottomLeft() + QPoint(0, 1));
               })
            << Path::covered << Path::fills << false;
        // Moved so that its edge cuts the first lamp.
        QTest::newRow("the panel moved") << hideOver << Change([](ZARN_ON_MAIN &w, QWidget &) {
            w.ZARN_BACKGROUND_LABEL->move(w.ZARN_BACKGROUND_LABEL->pos() + QPoint(12, 4));
            w.ZARN_BACKGROUND_LABEL->update();
        }) << Path::fills << Path::fills << false;
        QTest::newRow("the panel made narrower")
            << hideOver << Change([](ZARN_ON_MAIN &w, QWidget &) {
                   w.ZARN_BACKGROUND_LABEL->resize(w.ZARN_BACKGROUND_LABEL->width() - 20,
                                                   w.ZARN_BACKGROUND_LABEL->height());
               })
            << Path::fills << Path::fills << false;
        QTest::newRow("the lamps moved") << hideOver << Change([](ZARN_ON_MAIN &w, QWidget &) {
            // Carried lamps are hidden: they move without a word to the panel.
            for (ColourPatch *lamp : w.ZARN_LABEL)
                lamp->move(lamp->pos() + QPoint(1, 3));
            w.ZARN_BACKGROUND_LABEL->update();
        }) << Path::fills << Path::fills << false;
        QTest::newRow("the panel given a native window of its own")
            << hideOver
            << Change([](ZARN_ON_MAIN &w, QWidget &) { w.ZARN_BACKGROUND_LABEL->winId(); })
            << Path::fills << Path::fills << true;
    }
    void aChangeBetweenStepsIsDrawnAsTheWindowNowStands() {
        using Change = std::function<void(ZARN_ON_MAIN &, QWidget & over)>;
        QFETCH(Change, setUp);
        QFETCH(Change, change);
        QFETCH(Path, before);
        QFETCH(Path, after);
        QFETCH(bool, onPanel);
        Sweep sweep;
        ZARN_ON_MAIN &window = sweep.window;
        auto *over = new QWidget(&window);
        over->setGeometry(window.ZARN_BACKGROUND_LABEL->geometry());
        setUp(window, *over);
        QVERIFY(sweep.start());

        checkSteps(sweep, 1, 5, before, &window);
        if (QTest::currentTestFailed())
            return;
        change(window, *over);
        // What the change itself asks to be repainted is not a step's.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        checkSteps(sweep, 6, 21, after,
                   onPanel ? static_cast<QWidget *>(window.ZARN_BACKGROUND_LABEL) : &window);
    }
};

QTEST_MAIN(TestLampPainting)
#include "test_lamp_painting.moc"
