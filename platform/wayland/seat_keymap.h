#pragma once

#include "platform/wayland/wayland_support.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <xkbcommon/xkbcommon.h>

struct wl_seat;
struct wl_keyboard;

namespace platform::wayland {

// The keymap the compositor gives the seat's keyboard, as any client's keyboard is sent it,
// followed as the compositor changes it; until it has sent one, the keymap xkbcommon builds from
// the session's defaults (XKB_DEFAULT_LAYOUT and the rest), as compositors do.
class SeatKeymap {
public:
    // On the seat, whose owner this becomes; throws when not even the defaults make a keymap.
    explicit SeatKeymap(wl_seat *seat);
    ~SeatKeymap();
    SeatKeymap(const SeatKeymap &) = delete;
    SeatKeymap &operator=(const SeatKeymap &) = delete;

    wl_seat *seat() const { return seat_; }
    xkb_keymap *keymap() const { return keymap_.get(); }
    // The keymap in the text form compositors exchange.
    const std::string &text() const { return text_; }
    // Told after each change of the keymap.
    std::function<void()> changed;

private:
    static void capabilities(void *data, wl_seat *, std::uint32_t caps);
    static void keymapSent(void *data, wl_keyboard *, std::uint32_t format, int fd,
                           std::uint32_t size);
    bool adopt(xkb_keymap *keymap);

    wl_seat *seat_;
    wl_keyboard *keyboard_ = nullptr;
    Owned<xkb_context, xkb_context_unref> context_;
    Owned<xkb_keymap, xkb_keymap_unref> keymap_;
    std::string text_;
};

// The keycode whose key gives Num_Lock unshifted in every layout of the keymap: the one key that
// taps Num Lock and nothing else, whichever layout is active. Nothing when no key does.
std::optional<xkb_keycode_t> numLockKey(xkb_keymap *keymap);

} // namespace platform::wayland
