#pragma once

#include "platform/platform.h"

// The window system of the offscreen platform: no manager to ask, only the frame the toolkit
// reports once it knows one.
class OffscreenWindowSystem : public platform::WindowSystem {
public:
    void prepareToolWindow(QWidget &) override {}
    std::optional<QMargins> frameExtents(QWidget &window) override;
    // As on X11, so the unit tests meet the limit a user meets.
    int placementLimit() override { return 32767; }
};
