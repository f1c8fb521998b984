#include "platform/wayland/seat_keymap.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace platform::wayland {

SeatKeymap::SeatKeymap(wl_seat *seat)
    : seat_(seat), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    if (!context_ ||
        !adopt(xkb_keymap_new_from_names(context_.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS)))
        cannotTap("no keymap could be built from the session's keyboard settings (xkb-data "
                  "missing?)");
    static constexpr wl_seat_listener listener{capabilities, ignored};
    wl_seat_add_listener(seat_, &listener, this);
}

SeatKeymap::~SeatKeymap() {
    if (keyboard_)
        wl_keyboard_destroy(keyboard_);
    wl_seat_destroy(seat_);
}

// Asked for only once the seat has a keyboard: a seat that never had one refuses it.
void SeatKeymap::capabilities(void *data, wl_seat *seat, std::uint32_t caps) {
    auto *self = static_cast<SeatKeymap *>(data);
    if (self->keyboard_ || !(caps & WL_SEAT_CAPABILITY_KEYBOARD))
        return;
    self->keyboard_ = wl_seat_get_keyboard(seat);
    // Only the keymap: the keys and modifiers of a client without focus are none.
    static constexpr wl_keyboard_listener listener{keymapSent, ignored, ignored,
                                                   ignored,    ignored, ignored};
    wl_keyboard_add_listener(self->keyboard_, &listener, self);
}

void SeatKeymap::keymapSent(void *data, wl_keyboard *, std::uint32_t format, int fd,
                            std::uint32_t size) {
    auto *self = static_cast<SeatKeymap *>(data);
    xkb_keymap *keymap = nullptr;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            const char *chars = static_cast<const char *>(text);
            keymap =
                xkb_keymap_new_from_buffer(self->context_.get(), chars, strnlen(chars, size),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
        }
    }
    close(fd);
    // A keymap that does not compile changes nothing: the last one stays.
    if (self->adopt(keymap) && self->changed)
        self->changed();
}

// Whether the keymap differs from the one held: a compositor sends the same one again each time
// another keyboard of the seat is used, our own virtual keyboard's too.
bool SeatKeymap::adopt(xkb_keymap *keymap) {
    if (!keymap)
        return false;
    std::unique_ptr<xkb_keymap, Free<xkb_keymap_unref>> held(keymap);
    std::unique_ptr<char, Free<std::free>> text(
        xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1));
    if (!text || text.get() == text_)
        return false;
    text_ = text.get();
    keymap_ = std::move(held);
    return true;
}

std::optional<xkb_keycode_t> numLockKey(xkb_keymap *keymap) {
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
         ++key) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
        bool numLock = layouts > 0;
        for (xkb_layout_index_t layout = 0; numLock && layout < layouts; ++layout) {
            const xkb_keysym_t *syms = nullptr;
            numLock = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms) == 1 &&
                      syms[0] == XKB_KEY_Num_Lock;
        }
        if (numLock)
            return key;
    }
    return std::nullopt;
}

} // namespace platform::wayland
