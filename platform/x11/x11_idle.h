#pragma once

#include "platform/shared/beat_check.h"

typedef struct _XDisplay Display;

namespace platform::x11 {

// The X server's idle counter (MIT-SCREEN-SAVER), on the toolkit's display.
class X11IdleWatch : public IdleTimeWatch {
public:
    // Throws when the program does not run on X11.
    X11IdleWatch();

private:
    void
    readIdleTime(std::function<void(std::optional<std::chrono::milliseconds>)> answer) override;

    Display *display_;
    bool available_;
};

} // namespace platform::x11
