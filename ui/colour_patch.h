#pragma once

#include "platform/platform.h"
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
    // Where the window system can fill, a changed patch is drawn straight into the window's
    // image and filled on the screen, without the toolkit's repaint.
    void carry(std::span<ColourPatch *const> patches, platform::WindowSystem *fills = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void redraw(const ColourPatch &patch);
    // The part of a carried patch that shows, in this patch's coordinates.
    QRegion shown(const ColourPatch &patch) const;
    bool fillNow(const QRegion &area, QColor colour);

    Colour colour_;
    ColourPatch *carrier_ = nullptr;
    std::vector<ColourPatch *> carried_;
    platform::WindowSystem *fills_ = nullptr;
};
