#pragma once

// What the Wayland desktop's parts share: owned client and xkbcommon objects, and listeners
// that ignore events.

#include "platform/error.h"

#include <memory>
#include <xkbcommon/xkbcommon.h>

namespace platform::wayland {

template <auto free> struct Free {
    template <typename T> void operator()(T *p) const { free(p); }
};
template <typename T, auto free> using Owned = std::unique_ptr<T, Free<free>>;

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
