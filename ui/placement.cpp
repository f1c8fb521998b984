#include "ui/placement.h"

#include "ui/twips.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

float readBack(float set, int pixels) {
    return twipsToPixels(set) == pixels ? set : float(pixels * twipsPerPixel);
}

qint64 area(const QRect &rect) {
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// The most of outer that one screen's available area shows.
qint64 mostShown(const QRect &outer) {
    qint64 most = 0;
    for (const QScreen *screen : QGuiApplication::screens())
        most = std::max(most, area(outer & screen->availableGeometry()));
    return most;
}

qint64 gap(int low, int high, int from, int to) {
    return std::max<qint64>({0, qint64(low) - to, qint64(from) - high});
}

// outer moved whole into the available area of the screen nearest it; where it is larger than
// that area, its corner at the area's, so the caption is there. outer as it is without screens.
QRect nearestWhole(const QRect &outer) {
    std::optional<QRect> nearest;
    qint64 nearestDistance = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        const qint64 dx = gap(a.left(), a.right(), outer.left(), outer.right());
        const qint64 dy = gap(a.top(), a.bottom(), outer.top(), outer.bottom());
        if (!nearest || dx * dx + dy * dy < nearestDistance) {
            nearest = a;
            nearestDistance = dx * dx + dy * dy;
        }
    }
    if (!nearest || nearest->isEmpty())
        return outer;
    const QRect a = *nearest;
    const int x = std::max(a.left(), std::min(outer.left(), a.right() + 1 - outer.width()));
    const int y = std::max(a.top(), std::min(outer.top(), a.bottom() + 1 - outer.height()));
    return QRect(QPoint(x, y), outer.size());
}

} // namespace

WindowPlacement::WindowPlacement(QWidget &window, platform::WindowSystem &windows)
    : window_(window), windows_(windows), left_(float(window.x() * twipsPerPixel)),
      top_(float(window.y() * twipsPerPixel)),
      width_(float(window.frameGeometry().width() * twipsPerPixel)),
      height_(float(window.frameGeometry().height() * twipsPerPixel)) {}

QSize WindowPlacement::clientSize(QSize outer, QMargins frame) {
    const auto less = [](int size, int frame, int standard) {
        return std::max({1, size - frame, size - standard});
    };
    return QSize(less(outer.width(), frame.left() + frame.right(),
                      standardFrame.left() + standardFrame.right()),
                 less(outer.height(), frame.top() + frame.bottom(),
                      standardFrame.top() + standardFrame.bottom()));
}

float WindowPlacement::left() const {
    return unmovedSincePlacedByManager() ? left_ : readBack(left_, outer().x());
}
float WindowPlacement::top() const {
    return unmovedSincePlacedByManager() ? top_ : readBack(top_, outer().y());
}

bool WindowPlacement::unmovedSincePlacedByManager() const {
    return placedByManager_ && window_.geometry().topLeft() == *placedByManager_;
}

QRect WindowPlacement::outer() const {
    // The server's word where it has one: the toolkit's can lag behind the manager.
    return windows_.clientGeometry(window_).value_or(window_.geometry()).marginsAdded(frame());
}

bool WindowPlacement::setLeft(float twips) {
    return set(left_, twips, fitsPosition(twips));
}
bool WindowPlacement::setTop(float twips) {
    return set(top_, twips, fitsPosition(twips));
}
bool WindowPlacement::setWidth(float twips) {
    return set(width_, twips, fitsSize(twips));
}
bool WindowPlacement::setHeight(float twips) {
    return set(height_, twips, fitsSize(twips));
}

bool WindowPlacement::fitsPosition(float twips) const {
    return std::abs(twips / twipsPerPixel) <= windows_.placementLimit();
}
bool WindowPlacement::fitsSize(float twips) const {
    return twips >= 0 && twips / twipsPerPixel <= windows_.placementLimit();
}

bool WindowPlacement::set(float &measure, float twips, bool fits) {
    if (!fits)
        return false;
    measure = twips;
    apply();
    return true;
}

void WindowPlacement::apply() {
    placeOuter(asSet());
}

QMargins WindowPlacement::frame() const {
    if (const auto told = windows_.frameExtents(window_))
        lastFrame_ = *told;
    return lastFrame_;
}

QRect WindowPlacement::asSet() const {
    const QMargins f = frame();
    const QSize client = clientSize(QSize(twipsToPixels(width_), twipsToPixels(height_)), f);
    return QRect(QPoint(twipsToPixels(left_), twipsToPixels(top_)), client.grownBy(f));
}

void WindowPlacement::placeOuter(const QRect &outer) {
    // The client rectangle, so the frame's corner lands at the outer corner whether or not the
    // toolkit already knows the frame.
    placedByManager_.reset();
    placedFor_ = frame();
    placements_.append(outer.marginsRemoved(placedFor_));
    if (placements_.size() > recentPlacements)
        placements_.removeFirst();
    window_.setGeometry(placed());
}

void WindowPlacement::managed(platform::WindowSystem::Managed what) {
    // Where the toolkit last heard the window is: the server's answer can catch the manager
    // half way through framing it.
    const QRect client = window_.geometry();
    // Not moved by anyone else: where the window was put, though perhaps by a request that a
    // later one has since overtaken, which a loaded manager may still be acting on.
    const bool ours = asked(client.topLeft(), client.size());
    if (what == platform::WindowSystem::Managed::mapped) {
        if (!ours)
            placedByManager_ = client.topLeft();
        // One that tells no frame at all (sway's for Xwayland) may move it right after.
        awaitingManager_ = client == placed() && !windows_.frameExtents(window_);
        // A manager can map the window where an earlier request put it, not the last.
        if (ours && client != placed())
            return placeAgain();
    }
    // The server's size too: a manager that maximises the window tells the new frame before the
    // toolkit hears of the new size.
    if (!ours || frame() == placedFor_ ||
        !asked(client.topLeft(), windows_.clientGeometry(window_).value_or(client).size()))
        return;
    placeAgain();
}

void WindowPlacement::placeAgain() {
    placeOuter(
        QRect(placed().topLeft() - QPoint(placedFor_.left(), placedFor_.top()), asSet().size()));
}

QRect WindowPlacement::placed() const {
    return placements_.isEmpty() ? QRect() : placements_.back();
}

bool WindowPlacement::asked(QPoint corner, QSize size) const {
    const auto has = [this](auto same) {
        return std::any_of(placements_.begin(), placements_.end(), same);
    };
    return has([&](const QRect &r) { return r.topLeft() == corner; }) &&
           has([&](const QRect &r) { return r.size() == size; });
}

void WindowPlacement::moved() {
    if (std::exchange(awaitingManager_, false) && window_.geometry() != placed())
        placedByManager_ = window_.geometry().topLeft();
}

void WindowPlacement::keepWithinReach() {
    bringWithinReach(asSet());
}

void WindowPlacement::bringBackIfLost() {
    if (window_.isVisible())
        bringWithinReach(outer());
}

void WindowPlacement::bringWithinReach(const QRect &outer) {
    const qint64 caption = qint64(outer.width()) * std::max(1, frame().top());
    if (mostShown(outer) < caption)
        placeOuter(nearestWhole(outer));
}
