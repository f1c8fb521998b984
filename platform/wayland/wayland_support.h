#pragma once

// What the Wayland desktop's parts share: owned client objects, listeners that ignore events,
// and the one way a tap fails.

#include <memory>
#include <stdexcept>
#include <string>
#include <xkbcommon/xkbcommon.h>

namespace platform::wayland {

template <auto free> struct Free {
    template <typename T> void operator()(T *p) const { free(p); }
};
template <typename T, auto free> using Owned = std::unique_ptr<T, Free<free>>;

[[noreturn]] inline void cannotTap(const std::string &why) {
    throw std::runtime_error("Num Lock cannot be tapped: " + why + ".");
}

// xkbcommon's offset between its keycodes and the kernel's input event codes.
constexpr xkb_keycode_t evdevOffset = 8;

// For the events a listener has no use for: converts to any listener function.
struct Ignored {
    template <typename... A> using Function = void (*)(A...);
    template <typename... A> static void ignore(A...) {}
    template <typename... A> constexpr operator Function<A...>() const { return &ignore<A...>; }
};
constexpr Ignored ignored;

} // namespace platform::wayland
