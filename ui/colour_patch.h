#pragma once

#include "ui/colour.h"

#include <QWidget>

// A caption-less label whose background colour is the state it shows. Repaints only when the
// colour changes.
class ColourPatch : public QWidget {
public:
    ColourPatch(const QString &name, Colour colour, QWidget *parent);

    Colour backColor() const { return colour_; }
    void setBackColor(Colour colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Colour colour_;
};
