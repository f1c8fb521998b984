#pragma once

#include <optional>

namespace platform::x11 {

// Whether the X server's keyboard has Num Lock locked, on the toolkit's display; nothing when
// the server has no keyboard extension or no Num Lock modifier. Under Xwayland it is the state
// the compositor last gave Xwayland's windows with the focus.
std::optional<bool> numLockLocked();

// Whether a key of the X server's keymap carries Num_Lock. Under Xwayland the keymap is the one
// the compositor gives its keyboard.
bool hasNumLockKey();

} // namespace platform::x11
