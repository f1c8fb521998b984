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
    if (carrier_)
        carrier_->update(geometry().translated(-carrier_->pos()));
    else
        update();
}

void ColourPatch::carry(std::span<ColourPatch *const> patches) {
    for (ColourPatch *patch : patches) {
        patch->carrier_ = this;
        patch->hide();
        carried_.push_back(patch);
    }
    update();
}

void ColourPatch::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), colour_.toQColor());
    for (const ColourPatch *patch : carried_) {
        const QRect area = patch->geometry().translated(-pos()) & event->rect();
        if (!area.isEmpty())
            painter.fillRect(area, patch->colour_.toQColor());
    }
}
