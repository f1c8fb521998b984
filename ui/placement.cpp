#include "ui/placement.h"

#include "ui/twips.h"

#include <cmath>

namespace {

float readBack(float set, int pixels) {
    return twipsToPixels(set) == pixels ? set : float(pixels * twipsPerPixel);
}

} // namespace

WindowPlacement::WindowPlacement(QWidget &window, platform::WindowSystem &windows)
    : window_(window), windows_(windows), left_(float(window.x() * twipsPerPixel)),
      top_(float(window.y() * twipsPerPixel)),
      width_(float(window.frameGeometry().width() * twipsPerPixel)),
      height_(float(window.frameGeometry().height() * twipsPerPixel)) {}

float WindowPlacement::left() const {
    return readBack(left_, window_.x());
}
float WindowPlacement::top() const {
    return readBack(top_, window_.y());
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
    // The client rectangle, so the frame's corner lands at Left/Top whether or not the toolkit
    // already knows the frame.
    const QMargins frame = windows_.frameExtents(window_).value_or(standardFrame);
    window_.setGeometry(twipsToPixels(left_) + frame.left(), twipsToPixels(top_) + frame.top(),
                        std::max(1, twipsToPixels(width_) - frame.left() - frame.right()),
                        std::max(1, twipsToPixels(height_) - frame.top() - frame.bottom()));
}
