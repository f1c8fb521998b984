#pragma once

#include <cstdint>

namespace platform::wayland {

// One way into the compositor's keyboard input.
class KeyInput {
public:
    virtual ~KeyInput() = default;
    // A Linux input event code, pressed or released.
    virtual void key(std::uint32_t code, bool pressed) = 0;
};

} // namespace platform::wayland
