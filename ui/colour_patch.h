#pragma once

#include "ui/colour.h"

#include <QWidget>
#include <span>
#include <vector>

// A caption-less label whose background colour is the state it shows. Repaints only when the
// colour changes.
class ColourPatch : public QWidget {
public:
    ColourPatch(const QString &name, Colour colour, QWidget *parent);

    Colour backColor() const { return colour_; }
    void setBackColor(Colour colour);

    // Sibling patches lying on this one, drawn by it as part of itself, each later one above the
    // ones before: a change of a few of them is one paint instead of one paint each, and the
    // toolkit has no overlapping siblings to clip. They keep their names, places and order.
    void carry(std::span<ColourPatch *const> patches);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Colour colour_;
    ColourPatch *carrier_ = nullptr;
    std::vector<ColourPatch *> carried_;
};
