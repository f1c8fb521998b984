#include "ui/colour_patch.h"

#include <QPaintEvent>
#include <QPainter>

ColourPatch::ColourPatch(const QString &name, Colour colour, QWidget *parent)
    : QWidget(parent), colour_(colour) {
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColourPatch::setBackColor(Colour colour) {
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

void ColourPatch::paintEvent(QPaintEvent *event) {
    QPainter(this).fillRect(event->rect(), colour_.toQColor());
}
