#include "ui/colour_patch.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>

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
        carrier_->redraw(*this);
    else
        update();
}

void ColourPatch::carry(std::span<ColourPatch *const> patches, platform::WindowSystem *fills) {
    for (ColourPatch *patch : patches) {
        patch->carrier_ = this;
        patch->hide();
        carried_.push_back(patch);
    }
    fills_ = fills;
    update();
}

QRegion ColourPatch::shown(const ColourPatch &patch) const {
    QRegion area(patch.geometry().translated(-pos()));
    const auto at = std::find(carried_.begin(), carried_.end(), &patch);
    for (auto above = at + 1; above < carried_.end(); ++above)
        area -= (*above)->geometry().translated(-pos());
    return area & rect();
}

void ColourPatch::redraw(const ColourPatch &patch) {
    const QRegion area = shown(patch);
    if (!fillNow(area, patch.colour_.toQColor()))
        update(area);
}

namespace {

// What a painter's fill of an opaque colour leaves in the image, without a painter: in the
// 32-bit formats of a window's image that is the colour's value itself, row by row.
void paintSolid(QPaintDevice &device, const QRegion &area, QColor colour) {
    if (device.devType() == QInternal::Image && colour.alpha() == 255) {
        auto &image = static_cast<QImage &>(device);
        const QImage::Format format = image.format();
        if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
            format == QImage::Format_ARGB32_Premultiplied) {
            const QRgb pixel = colour.rgba();
            uchar *bits = image.bits();
            for (const QRect &r : area &image.rect())
                for (int y = r.top(); y <= r.bottom(); ++y)
                    std::fill_n(reinterpret_cast<QRgb *>(bits + y * image.bytesPerLine()) + r.x(),
                                r.width(), pixel);
            return;
        }
    }
    QPainter painter(&device);
    for (const QRect &r : area)
        painter.fillRect(r, colour);
}

} // namespace

bool ColourPatch::fillNow(const QRegion &area, QColor colour) {
    if (!fills_ || area.isEmpty() || !isVisible())
        return false;
    QWidget *top = window();
    // The toolkit gives a widget a native window of its own at times (when a sibling gets
    // one, for instance), and that window is drawn on, not the one beneath it.
    QWidget *native = this;
    while (native != top && !native->internalWinId())
        native = native->parentWidget();
    QWindow *handle = native->windowHandle();
    QBackingStore *store = top->backingStore();
    // Only where the toolkit's image is the window pixel for pixel, and nothing of ours lies
    // over the area.
    if (!handle || !handle->isExposed() || !store || !store->paintDevice() ||
        top->devicePixelRatio() != 1 || store->size() != top->size())
        return false;
    if (const QWidget *parent = parentWidget()) {
        const QRegion inParent = area.translated(pos());
        const QObjectList &siblings = parent->children(); // in stacking order, lowest first
        for (auto s = siblings.begin() + siblings.indexOf(this) + 1; s < siblings.end(); ++s) {
            const auto *sibling = qobject_cast<const QWidget *>(*s);
            if (sibling && sibling->isVisible() && !sibling->isWindow() &&
                inParent.intersects(sibling->geometry()))
                return false;
        }
    }
    const QRegion at = area.translated(mapTo(top, QPoint()));
    const QPoint offset = native->mapTo(top, QPoint());
    std::vector<platform::WindowSystem::Fill> fills;
    for (const QRect &r : at)
        fills.push_back({r.translated(-offset), colour.rgb()});
    // Where the system cannot fill, the toolkit repaints as ever.
    if (!fills_->fill(*native, fills))
        return false;
    // Painted into the image as the toolkit paints, so that an expose or a grab shows it; the
    // image reaches the screen as the fills, which go out with the toolkit's next flush.
    store->beginPaint(at);
    paintSolid(*store->paintDevice(), at, colour);
    store->endPaint();
    return true;
}

void ColourPatch::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), colour_.toQColor());
    for (const ColourPatch *patch : carried_) {
        const QRegion area = QRegion(patch->geometry().translated(-pos())) & event->region();
        for (const QRect &r : area)
            painter.fillRect(r, patch->colour_.toQColor());
    }
}
