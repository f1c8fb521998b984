#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>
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

// The windows' one typeface, bold; Liberation Sans has Arial's metrics where Arial is missing.
inline QFont boldArial(double points) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setWeight(QFont::Bold);
    font.setStyleHint(QFont::SansSerif, QFont::PreferOutline);
    return font;
}
