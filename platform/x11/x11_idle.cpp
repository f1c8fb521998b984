#include "platform/x11/x11_idle.h"

#include "platform/x11/x11_connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace platform::x11 {

X11IdleWatch::X11IdleWatch() : display_(toolkitDisplay()) {
    int event = 0, error = 0;
    available_ = XScreenSaverQueryExtension(display_, &event, &error);
}

void X11IdleWatch::readIdleTime(
    std::function<void(std::optional<std::chrono::milliseconds>)> answer) {
    if (!available_)
        return answer(std::nullopt);
    XScreenSaverInfo info{};
    // The server counts from the last input it handled, which a tap sent before is.
    if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), &info))
        return answer(std::nullopt);
    answer(std::chrono::milliseconds(info.idle));
}

} // namespace platform::x11
