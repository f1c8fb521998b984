#pragma once

#include "platform/platform.h"

#include <map>

// The window system of the offscreen platform: no manager to ask, only the frame the toolkit
// reports once it knows one; or a manager the test plays, whose frame it gives when it says.
class OffscreenWindowSystem : public platform::WindowSystem {
public:
    void prepareToolWindow(QWidget &) override {}
    std::optional<QMargins> frameExtents(QWidget &window) override;
    // As on X11, so the unit tests meet the limit a user meets.
    int placementLimit() override { return 32767; }
    std::optional<QRect> clientGeometry(QWidget &window) override;
    void watchManager(QWidget &window, std::function<void(Managed)> told) override;

    // From now on the played manager gives window this frame, and tells the window so.
    void giveFrame(QWidget &window, QMargins frame);
    // The played manager maps the window where it stands.
    void map(QWidget &window);

private:
    std::map<QWidget *, QMargins> given_;
    std::map<QWidget *, std::function<void(Managed)>> watched_;
};
