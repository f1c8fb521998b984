#pragma once

#include "platform/platform.h"
#include "settings/placement_store.h"

#include <QList>
#include <QMargins>
#include <QWidget>
#include <optional>

// Outer placement of a top-level widget: its Left and Top are the corner of the frame the
// window manager gives, its Width and Height the frame's outer size. The client is the outer
// size less that frame, but never less than the layout's client: a frame thicker than the
// standard one widens the outer size instead. A measure set and not since moved reads back
// exactly as it was set.
class WindowPlacement : public PlacedWindow {
public:
    // The frame of a sizable tool window at standard metrics: 60 twips left, right and bottom,
    // 300 at the top, for which the layouts are made. Used until the window manager tells the
    // real one.
    static constexpr QMargins standardFrame{4, 20, 4, 4};

    WindowPlacement(QWidget &window, platform::WindowSystem &windows);

    // The client a window of this outer size has under this frame.
    static QSize clientSize(QSize outer, QMargins frame);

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
    // The manager mapped the window or gave it another frame. A frame other than the one the
    // window was placed for (one the manager tells only once the window is mapped, or another
    // than it told before) leaves the frame's corner where it was put, and the client takes
    // the size that frame asks for, while the window still stands where it was put (or where an
    // earlier placement put it, which a loaded manager may still be acting on); a window
    // the user or the manager has moved or maximised since is left as it is. A manager that
    // maps the window elsewhere than it was put places windows itself: while the window stands
    // there, its Left and Top read as they were set, so a close stores no place the user chose.
    // A manager that tells no frame does it with the first move after the map.
    void managed(platform::WindowSystem::Managed what);
    // The toolkit saw the window move.
    void moved();

private:
    bool set(float &measure, float twips, bool fits);
    bool fitsPosition(float twips) const;
    bool fitsSize(float twips) const;
    void apply();
    void bringWithinReach(const QRect &outer);
    void placeOuter(const QRect &outer);
    // The frame's corner kept where it was put, the client sized for the frame given now.
    void placeAgain();
    // Where the client was put last; nowhere before the first placement.
    QRect placed() const;
    // Whether the client stands at a corner and has a size that recent placements asked for.
    bool asked(QPoint corner, QSize size) const;
    // The frame the manager gives, the last one it told while it cannot tell (its display
    // gone), or until it tells one the standard frame.
    QMargins frame() const;
    // Where the measures as set put the frame: their corner, and around the client they give,
    // the frame.
    QRect asSet() const;
    // Where the window's frame stands now.
    QRect outer() const;
    bool unmovedSincePlacedByManager() const;

    QWidget &window_;
    platform::WindowSystem &windows_;
    float left_, top_, width_, height_;
    QMargins placedFor_ = standardFrame; // the frame the client was last placed for
    // The client's last few places, the one for placedFor_ last: the requests a loaded manager
    // may still be acting on behind the last one.
    static constexpr qsizetype recentPlacements = 6;
    QList<QRect> placements_;
    mutable QMargins lastFrame_ = standardFrame;
    std::optional<QPoint> placedByManager_; // where a manager that places windows put it
    bool awaitingManager_ = false;          // mapped, and its manager may move it next
};
