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
    layout_.reset();
    watch();
    update();
}

void ColourPatch::watch() {
    // This patch and what it lies in decide where the patches land; the siblings stacked with
    // it decide what covers them.
    for (QWidget *w = this; w; w = w->isWindow() ? nullptr : w->parentWidget())
        w->installEventFilter(this);
    if (QWidget *parent = parentWidget())
        for (QObject *sibling : parent->children())
            sibling->installEventFilter(this);
}

bool ColourPatch::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == parentWidget())
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        layout_.reset();
        break;
    case QEvent::ParentChange:
        layout_.reset();
        if (watched == this)
            watch();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
    case QEvent::WinIdChange:
        layout_.reset();
        break;
    default:
        break;
    }
    return false;
}

ColourPatch::Layout &ColourPatch::layout() {
    const bool moved =
        layout_ && !std::equal(carried_.begin(), carried_.end(), layout_->geometries.begin(),
                               layout_->geometries.end(), [](const ColourPatch *p, const QRect &r) {
                                   return p->geometry() == r;
                               });
    if (!layout_ || moved)
        layout_ = makeLayout();
    return *layout_;
}

ColourPatch::Layout ColourPatch::makeLayout() const {
    Layout result;
    QWidget *top = window();
    // The toolkit gives a widget a native window of its own at times (when a sibling gets
    // one, for instance), and that window is drawn on, not the one beneath it.
    QWidget *native = const_cast<ColourPatch *>(this);
    while (native != top && !native->internalWinId())
        native = native->parentWidget();
    result.native = native;
    const QPoint inTop = mapTo(top, QPoint());
    const QPoint inNative = mapTo(native, QPoint());
    const QWidget *parent = parentWidget();
    for (auto at = carried_.begin(); at < carried_.end(); ++at) {
        result.geometries.push_back((*at)->geometry());
        QRegion area((*at)->geometry().translated(-pos()));
        for (auto above = at + 1; above < carried_.end(); ++above)
            area -= (*above)->geometry().translated(-pos());
        Place place;
        place.shown = area & rect();
        if (parent) {
            const QRegion inParent = place.shown.translated(pos());
            const QObjectList &siblings = parent->children(); // in stacking order, lowest first
            for (auto s = siblings.begin() + siblings.indexOf(this) + 1; s < siblings.end(); ++s) {
                const auto *sibling = qobject_cast<const QWidget *>(*s);
                if (sibling && sibling->isVisible() && !sibling->isWindow() &&
                    inParent.intersects(sibling->geometry()))
                    place.covered = true;
            }
        }
        place.inImage = place.shown.translated(inTop);
        for (const QRect &r : place.shown)
            place.fills.push_back({r.translated(inNative), 0});
        result.places.push_back(std::move(place));
    }
    return result;
}

void ColourPatch::redraw(const ColourPatch &patch) {
    const auto at = std::find(carried_.begin(), carried_.end(), &patch);
    Place &place = layout().places[std::size_t(at - carried_.begin())];
    if (!fillNow(place, patch.colour_.toQColor()))
        update(place.shown);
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
            const qsizetype stride = image.bytesPerLine();
            for (const QRect &inArea : area) {
                const QRect r = inArea & image.rect();
                for (int y = r.top(); y <= r.bottom(); ++y)
                    std::fill_n(reinterpret_cast<QRgb *>(bits + y * stride) + r.x(), r.width(),
                                pixel);
            }
            return;
        }
    }
    QPainter painter(&device);
    for (const QRect &r : area)
        painter.fillRect(r, colour);
}

} // namespace

bool ColourPatch::fillNow(Place &place, QColor colour) {
    if (!fills_ || place.covered || place.fills.empty() || !isVisible())
        return false;
    QWidget *top = window();
    QWindow *handle = layout_->native->windowHandle();
    QBackingStore *store = top->backingStore();
    // Only where the toolkit's image is the window pixel for pixel.
    if (!handle || !handle->isExposed() || !store || !store->paintDevice() ||
        top->devicePixelRatio() != 1 || store->size() != top->size())
        return false;
    for (auto &fill : place.fills)
        fill.colour = colour.rgb();
    // Where the system cannot fill, the toolkit repaints as ever.
    if (!fills_->fill(*layout_->native, place.fills))
        return false;
    // Painted into the image as the toolkit paints, so that an expose or a grab shows it; the
    // image reaches the screen as the fills, which go out with the toolkit's next flush.
    store->beginPaint(place.inImage);
    paintSolid(*store->paintDevice(), place.inImage, colour);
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
