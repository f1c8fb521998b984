#pragma once

#include "platform/wayland/key_input.h"
#include "platform/wayland/seat_keymap.h"
#include "platform/wayland/wayland_support.h"

#include <functional>
#include <optional>

struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace platform::wayland {

// A keyboard of the program's own on the seat, with the seat's own keymap, so a client that
// reads the keymap while our keyboard is the seat's active one sees the user's layout. The
// compositor takes the modifier state from the keyboard too, so the keyboard keeps an xkb state
// of that keymap: in it Num Lock locks, as on a real keyboard.
class VirtualKeyboard : public KeyInput {
public:
    VirtualKeyboard(wl_seat *seat, zwp_virtual_keyboard_manager_v1 *manager, SeatKeymap &keymap,
                    std::function<std::optional<bool>()> sessionNumLock);
    ~VirtualKeyboard() override;

    // Made on the seat with the seat's keymap once that is known: a compositor may make a
    // keyboard the seat's own as soon as it exists, and show the focused window its layout and
    // modifiers. Then the seat's keymap at each change; Num Lock stays as it was.
    void followKeymap() override;

    void key(std::uint32_t code, bool pressed) override;

private:
    // Ours start from the session's Num Lock: the state the compositor last gave Xwayland, taken
    // whenever it has changed there (at the start, or the user's own keys in an X window), and
    // our own taps' state otherwise.
    void takeSessionNumLock();
    void sendModifiers();
    void setNumLock(bool locked);
    // The keymap goes as the text of a sealed-size file the compositor maps.
    void sendKeymap();
    static std::uint32_t milliseconds();

    wl_seat *seat_;
    zwp_virtual_keyboard_manager_v1 *manager_;
    zwp_virtual_keyboard_v1 *keyboard_ = nullptr; // made with its first keymap
    SeatKeymap &keymap_;
    std::function<std::optional<bool>()> sessionNumLock_;
    std::optional<bool> sessionSeen_;
    Owned<xkb_state, xkb_state_unref> state_;
};

} // namespace platform::wayland
