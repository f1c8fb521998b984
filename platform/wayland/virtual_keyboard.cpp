/*
 * Types keys through a virtual keyboard on the seat and keeps a local xkb state of the modifiers
 * they leave, which it has to announce itself. followKeymap must run before the first key, since
 * it creates both the keyboard and the state; at later keymap changes it rebuilds the state. A key
 * goes out first, then updates the state, and the resulting modifiers follow it.
 */
#include "platform/wayland/virtual_keyboard.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace platform::wayland {

VirtualKeyboard::VirtualKeyboard(wl_seat *seat, zwp_virtual_keyboard_manager_v1 *manager,
                                 SeatKeymap &keymap,
                                 std::function<std::optional<bool>()> sessionNumLock)
    : seat_(seat), manager_(manager), keymap_(keymap), sessionNumLock_(std::move(sessionNumLock)) {}

VirtualKeyboard::~VirtualKeyboard() {
    if (keyboard_)
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    zwp_virtual_keyboard_manager_v1_destroy(manager_);
}

void VirtualKeyboard::followKeymap() {
    // The keyboard, its keymap and its modifiers go out together, so no state of it comes
    // between.
    if (!keyboard_)
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
    // Read before the reset, as a new state has nothing locked. The lookup gives -1 for a keymap
    // without this modifier, hence the comparison with 0.
    const bool numLock = state_ && xkb_state_mod_name_is_active(state_.get(), XKB_MOD_NAME_NUM,
                                                                XKB_STATE_MODS_LOCKED) > 0;
    state_.reset(xkb_state_new(keymap_.keymap()));
    setNumLock(numLock);
    // The keymap goes before the modifiers: the protocol makes it an error to send modifiers or
    // keys to a keyboard that has none.
    sendKeymap();
    takeSessionNumLock();
    sendModifiers();
}

void VirtualKeyboard::key(std::uint32_t code, bool pressed) {
    // Taken on the press alone, so the session's value cannot change the lock in the middle of a
    // tap.
    if (pressed)
        takeSessionNumLock();
    zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), code,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                        : WL_KEYBOARD_KEY_STATE_RELEASED);
    // xkb keycodes lie 8 above evdev codes: Num Lock goes out as 69 and is looked up here as 77.
    xkb_state_update_key(state_.get(), code + evdevOffset, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    sendModifiers();
}

void VirtualKeyboard::takeSessionNumLock() {
    if (!sessionNumLock_)
        return;
    const auto session = sessionNumLock_();
    // Only a change counts: if the session said off before and still says off after our tap locked
    // Num Lock, our lock stays.
    if (session && session != sessionSeen_)
        setNumLock(*session);
    sessionSeen_ = session;
}

void VirtualKeyboard::sendModifiers() {
    zwp_virtual_keyboard_v1_modifiers(
        keyboard_, xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE));
}

void VirtualKeyboard::setNumLock(bool locked) {
    const xkb_mod_index_t num = xkb_keymap_mod_get_index(keymap_.keymap(), XKB_MOD_NAME_NUM);
    if (num == XKB_MOD_INVALID)
        return;
    const auto mods = [this](xkb_state_component which) {
        return xkb_state_serialize_mods(state_.get(), which);
    };
    // With num 4 the bit is 16: a locked mask of 18 leaves 2 for the others, and becomes 18 or 2
    // again below.
    const xkb_mod_mask_t others = mods(XKB_STATE_MODS_LOCKED) & ~(1u << num);
    xkb_state_update_mask(state_.get(), mods(XKB_STATE_MODS_DEPRESSED),
                          mods(XKB_STATE_MODS_LATCHED), others | (locked ? 1u << num : 0u), 0, 0,
                          xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_LOCKED));
}

void VirtualKeyboard::sendKeymap() {
    const std::string &text = keymap_.text();
    // One more byte for the terminating null, which belongs to the keymap's size.
    const std::size_t size = text.size() + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text.c_str(), size) == ssize_t(size);
    if (written)
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       std::uint32_t(size));
    // Saved before close, which may overwrite errno.
    const int error = errno;
    if (fd >= 0)
        close(fd); // the request holds its own copy
    if (!written)
        cannotTap(std::string("the virtual keyboard's keymap could not be passed on (") +
                  std::strerror(error) + ")");
}

std::uint32_t VirtualKeyboard::milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Wraps around after about 49.7 days of uptime; 5 s and 250000000 ns give 5250.
    return std::uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

} // namespace platform::wayland
