// The countdown box's kept panel is the style's own drawing: over a run of the states the box
// can be drawn in, each drawn after the one before, the kept picture shows what the style
// draws for that state, never the picture of the state before.

#include "ui/cached_panel_style.h"
#include "ui/controls.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTest>

namespace {

struct PanelState {
    const char *name;
    QStyle::State state;
    QSize size;
    QColor base;
    QColor around; // the window's colour, of which the style makes the frame's
    Qt::LayoutDirection direction;
    int lineWidth;
};

} // namespace

class TestCachedPanelStyle : public QObject {
    Q_OBJECT

    QImage draw(const QStyle &style, QLineEdit &box, const PanelState &s) {
        QPalette palette = box.palette();
        palette.setColor(QPalette::Base, s.base);
        palette.setColor(QPalette::Window, s.around);
        palette.setColor(QPalette::Highlight, s.around.darker());
        box.setPalette(palette);
        box.resize(s.size);
        QStyleOptionFrame option;
        option.initFrom(&box);
        option.state = s.state;
        option.direction = s.direction;
        option.lineWidth = s.lineWidth;
        option.rect = QRect(QPoint(3, 2), s.size); // not at the origin: drawn where it is asked
        QImage image(s.size + QSize(6, 4), QImage::Format_RGB32);
        image.fill(s.base);
        QPainter painter(&image);
        style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &box);
        return image;
    }

private slots:
    void theKeptPanelIsTheStylesDrawingInEveryState() {
        const QStyle::State on = QStyle::State_Enabled;
        const QColor black = colours::black.toQColor(), grey(90, 90, 90), light(239, 239, 239),
                     blue(40, 60, 200);
        const PanelState states[] = {
            {"enabled", on, {65, 21}, black, light, Qt::LeftToRight, 1},
            {"focused", on | QStyle::State_HasFocus, {65, 21}, black, light, Qt::LeftToRight, 1},
            {"disabled", QStyle::State_None, {65, 21}, black, light, Qt::LeftToRight, 1},
            {"hovered", on | QStyle::State_MouseOver, {65, 21}, black, light, Qt::LeftToRight, 1},
            {"read-only", on | QStyle::State_ReadOnly, {65, 21}, black, light, Qt::LeftToRight, 1},
            {"another base", on, {65, 21}, grey, light, Qt::LeftToRight, 1},
            {"focused, grey",
             on | QStyle::State_HasFocus,
             {65, 21},
             grey,
             light,
             Qt::LeftToRight,
             1},
            {"another frame",
             on | QStyle::State_HasFocus,
             {65, 21},
             grey,
             blue,
             Qt::LeftToRight,
             1},
            {"wider", on, {90, 21}, grey, light, Qt::LeftToRight, 1},
            {"right to left", on, {90, 21}, grey, light, Qt::RightToLeft, 1},
            {"no frame", on, {90, 21}, grey, light, Qt::RightToLeft, 0},
            {"focused again",
             on | QStyle::State_HasFocus,
             {65, 21},
             black,
             light,
             Qt::LeftToRight,
             1},
        };
        QWidget parent;
        auto *box = new QLineEdit(&parent);
        greenOnBlack(box, QPalette::Base, QPalette::Text);
        CachedPanelStyle cached(&parent);
        const QProxyStyle plain(QApplication::style()->name());

        QImage before;
        int differ = 0;
        for (const PanelState &s : states) {
            const QImage truth = draw(plain, *box, s);
            const QImage kept = draw(cached, *box, s);
            QVERIFY2(kept == truth, s.name);
            // Drawn twice, the second from the kept picture.
            QVERIFY2(draw(cached, *box, s) == truth, s.name);
            differ += !before.isNull() && before.size() == truth.size() && before != truth;
            before = truth;
        }
        // The run holds neighbours the style draws differently, or it would show nothing.
        QVERIFY(differ >= 3);
    }
};

QTEST_MAIN(TestCachedPanelStyle)
#include "test_cached_panel_style.moc"
