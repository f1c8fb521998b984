#pragma once

#include <QRect>
#include <cmath>

// All layout is given in twips; one device-independent pixel is 15 of them.
inline constexpr int twipsPerPixel = 15;

inline int twipsToPixels(double twips) {
    return int(std::lround(twips / twipsPerPixel));
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}
