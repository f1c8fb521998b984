#pragma once

#include "platform/platform.h"
#include "settings/placement_store.h"

#include <QMargins>
#include <QWidget>

// Outer placement of a top-level widget. The client size is the outer size less the frame the
// window manager gives; a measure set and not since moved reads back exactly as it was set.
class WindowPlacement : public PlacedWindow {
public:
    // The frame of a sizable tool window at standard metrics: 60 twips left, right and bottom,
    // 300 at the top. Used until the window manager tells the real one.
    static constexpr QMargins standardFrame{4, 20, 4, 4};

    WindowPlacement(QWidget &window, platform::WindowSystem &windows);

    float left() const override;
    float top() const override;
    bool setLeft(float twips) override;
    bool setTop(float twips) override;
    bool setWidth(float twips) override;
    bool setHeight(float twips) override;

    // Where the measures as set would show less of the window than its caption strip on every
    // screen's available area, the window is placed whole on the nearest screen instead. The
    // measures stay as they were set, so nothing changes in the store before the next close.
    void keepWithinReach();
    // The same for a shown window where it stands, after the screens changed (a monitor gone,
    // a lower resolution): a manager may leave it a sliver at an edge, or nothing at all.
    void bringBackIfLost();

private:
    bool set(float &measure, float twips, bool fits);
    bool fitsPosition(float twips) const;
    bool fitsSize(float twips) const;
    void apply();
    void bringWithinReach(const QRect &outer);
    void placeOuter(const QRect &outer);
    QMargins frame() const;

    QWidget &window_;
    platform::WindowSystem &windows_;
    float left_, top_, width_, height_;
};
