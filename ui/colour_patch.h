#pragma once

#include "platform/platform.h"
#include "ui/colour.h"

#include <QWidget>
#include <optional>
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where a carried patch shows and how a change of it reaches the screen.
    struct Place {
        QRegion shown;                                   // in this patch's coordinates
        QRegion inImage;                                 // in the top-level window's, its image's
        std::vector<platform::WindowSystem::Fill> fills; // in the native window's
        bool covered = false; // something of ours lies over it: only a repaint draws it right
    };
    // Worked out when what decides it changes (geometry, stacking, native windows), not at
    // each change of colour.
    struct Layout {
        std::vector<QRect> geometries; // of the carried patches: a hidden one moves silently
        QWidget *native = nullptr;
        std::vector<Place> places;
    };

    void redraw(const ColourPatch &patch);
    Layout &layout();
    Layout makeLayout() const;
    void watch();
    bool fillNow(Place &place, QColor colour);

    Colour colour_;
    ColourPatch *carrier_ = nullptr;
    std::vector<ColourPatch *> carried_;
    platform::WindowSystem *fills_ = nullptr;
    std::optional<Layout> layout_;
};
