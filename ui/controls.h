#pragma once

// What the windows' controls share: the typeface, naming and placing a control, and the
// green-on-black look of the captions.

#include "ui/colour.h"
#include "ui/twips.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QWidget>

// The windows' one typeface, bold; Liberation Sans has Arial's metrics where Arial is missing.
inline QFont boldArial(double points) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setWeight(QFont::Bold);
    // The texts are plain Latin, which the font has: no fallback fonts are looked up for it.
    font.setStyleHint(QFont::SansSerif,
                      QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
    return font;
}

template <typename Control> Control *place(Control *control, const char *name, QRect geometry) {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    return control;
}

// Black behind, green in front.
inline void greenOnBlack(QWidget *control, QPalette::ColorRole back, QPalette::ColorRole text) {
    QPalette palette = control->palette();
    palette.setColor(back, colours::black.toQColor());
    palette.setColor(text, colours::green.toQColor());
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

// A caption in green on black, centred, in a thin sunken border.
inline QLabel *captionLabel(QWidget *parent, const char *name, const QString &caption,
                            QRect geometry, double points) {
    auto *label = place(new QLabel(caption, parent), name, geometry);
    label->setFont(boldArial(points));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    greenOnBlack(label, QPalette::Window, QPalette::WindowText);
    return label;
}
