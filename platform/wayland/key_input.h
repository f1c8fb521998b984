#pragma once

#include <cstdint>

namespace platform::wayland {

// One way into the compositor's keyboard input.
class KeyInput {
public:
    virtual ~KeyInput() = default;
    // A Linux input event code, pressed or released.
    virtual void key(std::uint32_t code, bool pressed) = 0;
    // The seat's keymap is known, or has changed: a way in that carries a keymap of its own
    // takes it.
    virtual void followKeymap() {}
};

} // namespace platform::wayland
