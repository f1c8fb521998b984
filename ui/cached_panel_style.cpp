/*
 * Draws a line edit's panel through the base style into a single pixmap, then answers later paints
 * with that pixmap while the key taken from the option, painter and background still matches.
 * Anything else goes straight to the base style.
 */
#include "ui/cached_panel_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QWidget>

// Builds a separate base style by name, since handing QProxyStyle the application's style object
// would transfer its ownership.
CachedPanelStyle::CachedPanelStyle(QObject *parent) : QProxyStyle(QApplication::style()->name()) {
    setParent(parent);
}

void CachedPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                     QPainter *painter, const QWidget *widget) const {
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    // The picture stands for the panel and what lies under it: only where that is the widget's
    // own plain background is it the same as drawing the panel there.
    const bool plainUnder =
        widget && widget->autoFillBackground() &&
        widget->palette().brush(widget->backgroundRole()).style() == Qt::SolidPattern;
    if (element != PE_PanelLineEdit || !frame || !plainUnder ||
        painter->transform().type() > QTransform::TxTranslate) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QColor under = widget->palette().color(widget->backgroundRole());
    // Position is left out, so a moved panel reuses the picture; two panels with differing keys
    // replace each other's.
    const Key key{option->rect.size(),
                  painter->device()->devicePixelRatio(),
                  int(option->state),
                  option->palette.cacheKey(),
                  int(option->direction),
                  frame->lineWidth,
                  under.rgba()};
    if (panel_.isNull() || key != key_) {
        // Sized in device pixels: 100x20 at ratio 2 gives 200x40, still painted in logical
        // coordinates.
        panel_ = QPixmap(option->rect.size() * key.ratio);
        panel_.setDevicePixelRatio(key.ratio);
        // A new pixmap is uninitialised, and the antialiased edges must blend with the widget's
        // background.
        panel_.fill(under);
        QPainter p(&panel_);
        QStyleOptionFrame at(*frame);
        at.rect.moveTopLeft(QPoint(0, 0));
        QProxyStyle::drawPrimitive(element, &at, &p, widget);
        key_ = key;
    }
    painter->drawPixmap(option->rect.topLeft(), panel_);
}
