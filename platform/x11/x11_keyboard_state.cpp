/*
 * Reads Num Lock's modifier, lock state and key through the toolkit's display, changing nothing.
 */
#include "platform/x11/x11_keyboard_state.h"

#include "platform/x11/x11_connection.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace platform::x11 {

std::optional<bool> numLockLocked() {
    Display *display = toolkitDisplay();
    const unsigned mask = XkbKeysymToModifiers(display, XK_Num_Lock);
    XkbStateRec state{};
    // A zero mask would make the test below false, passing off an unknown state as unlocked.
    if (!mask || XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    return (state.locked_mods & mask) != 0;
}

bool hasNumLockKey() {
    return XKeysymToKeycode(toolkitDisplay(), XK_Num_Lock) != 0;
}

} // namespace platform::x11
