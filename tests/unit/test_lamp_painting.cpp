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

} // namespace

Q_DECLARE_METATYPE(Path)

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

private slots:
    void eachStepDrawsTheLampsItChanges_data() {
        QTest::addColumn<Path>("path");
        QTest::newRow("filled by the window system") << Path::fills;
        QTest::newRow("repainted where the system cannot fill") << Path::noFills;
        QTest::newRow("repainted under a widget lying over the lamps") << Path::covered;
    }
    void eachStepDrawsTheLampsItChanges() {
        QFETCH(Path, path);
        TestPlatform test;
        RecordingFills windows;
        windows.onScreen = path == Path::fills;
        platform::Platform platform{
            test.clock, test.settings, test.executable, windows, test.module1, test.shell, {}};
        ZARN_ON_MAIN window(platform);
        if (path == Path::covered) {
            auto *over = new QWidget(&window);
            over->setGeometry(window.ZARN_BACKGROUND_LABEL->geometry());
        }
        PaintRecorder recorder;
        window.ZARN_BACKGROUND_LABEL->installEventFilter(&recorder);
        window.load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();

        // Two cycles: every lamp is lit and darkened from either side.
        for (int step = 1; step <= 32; ++step) {
            std::vector<Colour> before;
            for (const ColourPatch *lamp : window.ZARN_LABEL)
                before.push_back(lamp->backColor());
            windows.fills.clear();
            recorder.painted = QRegion();
            test.clock.advance(100);
            QCoreApplication::processEvents();

            QRegion changed;
            std::vector<platform::WindowSystem::Fill> expected;
            for (int k = 0; k < int(before.size()); ++k) {
                const Colour now = window.ZARN_LABEL[k]->backColor();
                if (now == before[k])
                    continue;
                changed += shown(window, k);
                for (const QRect &r : shown(window, k))
                    expected.push_back({r, now.toQColor().rgb()});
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
                filled += f.area;
            }
            if (path != Path::fills) {
                // Asked, and not filled: nothing was drawn but by the repaint.
                QCOMPARE(filled, path == Path::noFills ? changed : QRegion());
                QCOMPARE(recorder.painted.translated(window.ZARN_BACKGROUND_LABEL->pos()), changed);
            } else {
                QCOMPARE(windows.drawnOn, &window);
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
};

QTEST_MAIN(TestLampPainting)
#include "test_lamp_painting.moc"
