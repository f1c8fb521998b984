#pragma once

// Where the main window's parts stand on the screen, and what they show.

#include "support/x11_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

namespace e2e {

// A screen rectangle given in the main window's client twips.
inline QRect onScreen(const x11test::XClient &x, XWindow w, int left, int top, int width,
                      int height)
{
    return QRect(x.clientGeometry(w).topLeft() + QPoint(left / 15, top / 15),
                 QSize(width / 15, height / 15));
}

inline QImage grab(QRect r)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The lamps as 'R' (red), '.' (black) or '?', sampled at their centres in one grab.
inline QString lampRow(const x11test::XClient &x, XWindow w)
{
    const QRect row = onScreen(x, w, 240, 360, 1695, 135);
    const QImage image = grab(row);
    QString lamps;
    for (int k = 1; k <= 7; ++k) {
        const QColor c = image.pixelColor((240 * k + 127) / 15 - 16, image.height() / 2);
        lamps += c == QColor(255, 0, 0) ? 'R' : c == QColor(0, 0, 0) ? '.' : '?';
    }
    return lamps;
}

// The panel's colour beside the lamps.
inline QColor panelColour(const x11test::XClient &x, XWindow w)
{
    return grab(onScreen(x, w, 150, 270, 30, 30)).pixelColor(0, 0);
}

} // namespace e2e
