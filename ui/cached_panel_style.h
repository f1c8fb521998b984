#pragma once

#include <QPixmap>
#include <QProxyStyle>

// The application's style, with a line edit's panel drawn once and kept as a picture: the
// countdown box repaints whole each second, and the panel's rounded, antialiased frame cost more
// than its text. The picture is redrawn when the panel's size, state or colours change.
class CachedPanelStyle : public QProxyStyle {
public:
    explicit CachedPanelStyle(QObject *parent);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;

private:
    struct Key {
        QSize size;
        qreal ratio = 0;
        int state = 0;
        qint64 palette = 0;
        int direction = 0;
        int lineWidth = 0;
        QRgb under = 0;
        bool operator==(const Key &) const = default;
    };
    mutable Key key_;
    mutable QPixmap panel_;
};
