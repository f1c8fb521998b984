// The Wayland tests' own clients, each a separate client of the session's compositor:
//   wayland-probe idle MS        prints "idle" and "resumed" as the compositor's idle timer of
//                                MS milliseconds runs out and is reset by input
//   wayland-probe numlock        a window that prints "focus" and "unfocus" as it gets and loses
//                                the keyboard, "keymap locking" or "keymap not locking" at each
//                                keymap it is sent (whether its Num Lock key locks) and
//                                "layout NAME" (its first layout's name), "key NAME" at each key
//                                pressed (its keysym's name), and "numlock on" or "numlock off"
//                                at each modifier state
//   wayland-probe tap-no-lock    taps Num Lock once on a virtual keyboard whose keymap has no
//                                Num Lock lock, keeping the modifier state of that keymap
//   wayland-probe user LAYOUT [VARIANT|- [num-lock]]
//                                the user's keyboard: a virtual keyboard of that layout that
//                                presses and releases Shift, so it is the seat's keyboard, with
//                                Num Lock locked when asked, then prints "ready" and stays
// Lines are flushed at once. Exits 1 when the compositor lacks what the probe needs.

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// Connects to the compositor and runs one of four modes on that single connection. bind looks
// interfaces up in the shared globals table, filled from the registry, and need ends the process
// when one is absent. The idle and numlock modes install static listeners and report from
// dispatchForever, while the two virtual keyboard modes send a keymap, then keys with modifier
// states, and wait for a roundtrip. The display must be connected before the first bind, and a
// keymap must go out before the first key.
wl_display *display;
// Keyed by interface, so of two globals with the same interface, such as two seats, the one
// announced last is used.
std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> globals; // name, version

void say(const char *line) {
    std::printf("%s\n", line);
    // Standard output into a pipe is block buffered: without the flush a waiting reader would see
    // nothing until the buffer filled.
    std::fflush(stdout);
}

[[noreturn]] void fail(const std::string &why) {
    std::fprintf(stderr, "wayland-probe: %s\n", why.c_str());
    std::exit(1);
}

// Gives null when the interface is absent or offered only below the version asked for, and
// otherwise binds exactly that version, even if more is on offer. The static registry exists once
// per T, so the first bind of each type lists the globals again.
template <typename T> T *bind(const wl_interface &interface, std::uint32_t version) {
    static wl_registry *registry = nullptr;
    if (!registry) {
        registry = wl_display_get_registry(display);
        static const wl_registry_listener listener{
            [](void *, wl_registry *, std::uint32_t name, const char *interface, std::uint32_t v) {
                globals[interface] = {name, v};
            },
            [](void *, wl_registry *, std::uint32_t) {}};
        wl_registry_add_listener(registry, &listener, nullptr);
        // The globals arrive as events: the lookup below finds them only because the roundtrip has
        // dispatched them first.
        wl_display_roundtrip(display);
    }
    const auto g = globals.find(interface.name);
    if (g == globals.end() || g->second.second < version)
        return nullptr;
    return static_cast<T *>(wl_registry_bind(registry, g->second.first, &interface, version));
}

template <typename T> T *need(const wl_interface &interface, std::uint32_t version) {
    if (T *t = bind<T>(interface, version))
        return t;
    fail(std::string("the compositor offers no ") + interface.name);
}

int dispatchForever() {
    // Dispatching also flushes the requests queued so far, which the callers rely on. It fails
    // once the connection is gone, so the compositor's end stops the probe with status 0.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

int idle(std::uint32_t ms) {
    auto *seat = need<wl_seat>(wl_seat_interface, 1);
    // bind rather than need, since a compositor without this protocol may still offer the KDE one;
    // only the lack of both ends the probe.
    if (auto *notifier = bind<ext_idle_notifier_v1>(ext_idle_notifier_v1_interface, 1)) {
        static const ext_idle_notification_v1_listener listener{
            [](void *, ext_idle_notification_v1 *) { say("idle"); },
            [](void *, ext_idle_notification_v1 *) { say("resumed"); }};
        ext_idle_notification_v1_add_listener(
            ext_idle_notifier_v1_get_idle_notification(notifier, ms, seat), &listener, nullptr);
    } else {
        auto *kde = need<org_kde_kwin_idle>(org_kde_kwin_idle_interface, 1);
        static const org_kde_kwin_idle_timeout_listener listener{
            [](void *, org_kde_kwin_idle_timeout *) { say("idle"); },
            [](void *, org_kde_kwin_idle_timeout *) { say("resumed"); }};
        // The KDE request takes the seat before the timeout, the other way round from the ext one.
        org_kde_kwin_idle_timeout_add_listener(org_kde_kwin_idle_get_idle_timeout(kde, seat, ms),
                                               &listener, nullptr);
    }
    return dispatchForever();
}

// The numlock window: a plain toplevel whose keyboard reports the locked Num Lock modifier.
struct Window {
    wl_compositor *compositor = need<wl_compositor>(wl_compositor_interface, 4);
    wl_shm *shm = need<wl_shm>(wl_shm_interface, 1);
    xdg_wm_base *shell = need<xdg_wm_base>(xdg_wm_base_interface, 1);
    wl_seat *seat = need<wl_seat>(wl_seat_interface, 1);
    // Members are initialised in declaration order: the globals above must stay before the
    // surface, and the surface before its two shell roles.
    wl_surface *surface = wl_compositor_create_surface(compositor);
    xdg_surface *xdgSurface = xdg_wm_base_get_xdg_surface(shell, surface);
    xdg_toplevel *toplevel = xdg_surface_get_toplevel(xdgSurface);
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Null until a keymap has arrived, and again when one does not compile; the handlers check for
    // it.
    xkb_keymap *keymap = nullptr;
    wl_buffer *buffer = nullptr;

    // Runs at each configure, but only the first makes a buffer; it stays attached, so a later
    // configure does not change the size.
    void attachBuffer(int width, int height) {
        if (buffer)
            return;
        // Four bytes a pixel: 320 by 200 gives a stride of 1280 and a size of 256000 bytes.
        const int stride = width * 4, size = stride * height;
        const int fd = memfd_create("probe", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, size) < 0)
            fail("no shared memory for the window");
        void *pixels = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        std::memset(pixels, 0x80, size_t(size));
        munmap(pixels, size_t(size));
        wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
        buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive, and the client library duplicated the
        // descriptor when the request was made, so both can be released here.
        wl_shm_pool_destroy(pool);
        close(fd);
        wl_surface_attach(surface, buffer, 0, 0);
    }
};

// Whether the keymap's Num Lock key locks the Num Lock modifier, tried on a state of its own.
bool locksNumLock(xkb_keymap *keymap) {
    if (!keymap)
        return false;
    xkb_state *state = xkb_state_new(keymap);
    // XKB keycodes are the kernel's plus 8: Num Lock is 69 there and 77 here. After press and
    // release only a lock can still be in force.
    xkb_state_update_key(state, KEY_NUMLOCK + 8, XKB_KEY_DOWN);
    xkb_state_update_key(state, KEY_NUMLOCK + 8, XKB_KEY_UP);
    // The query gives -1 when the keymap has no such modifier, hence the comparison, which counts
    // that as not locking.
    const bool locked =
        xkb_state_mod_name_is_active(state, XKB_MOD_NAME_NUM, XKB_STATE_MODS_LOCKED) > 0;
    xkb_state_unref(state);
    return locked;
}

int numlock() {
    // Static, so that the listeners, which capture nothing, can reach it; it is built here, when
    // the display is already connected.
    static Window w;
    static const xdg_wm_base_listener shellListener{
        [](void *, xdg_wm_base *shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }};
    xdg_wm_base_add_listener(w.shell, &shellListener, nullptr);
    static const xdg_surface_listener surfaceListener{
        [](void *, xdg_surface *surface, std::uint32_t serial) {
            // The acknowledgement has to precede the commit that answers it, and a buffer may not
            // be attached before the first configure, so it is made here.
            xdg_surface_ack_configure(surface, serial);
            w.attachBuffer(320, 200);
            wl_surface_commit(w.surface);
        }};
    xdg_surface_add_listener(w.xdgSurface, &surfaceListener, nullptr);
    xdg_toplevel_set_title(w.toplevel, "numlock probe");
    xdg_toplevel_set_app_id(w.toplevel, "wayland-probe");

    static const wl_keyboard_listener keyboardListener{
        [](void *, wl_keyboard *, std::uint32_t, int fd, std::uint32_t size) {
            void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                // A compositor may send several keymaps; the previous one is released first. If
                // the text cannot be mapped, the earlier keymap stays in use.
                if (w.keymap)
                    xkb_keymap_unref(w.keymap);
                w.keymap = xkb_keymap_new_from_string(w.context, static_cast<char *>(text),
                                                      XKB_KEYMAP_FORMAT_TEXT_V1,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
                munmap(text, size);
            }
            // The descriptor belongs to the receiver, so it is closed even when mapping failed.
            close(fd);
            say(locksNumLock(w.keymap) ? "keymap locking" : "keymap not locking");
            const char *layout = w.keymap ? xkb_keymap_layout_get_name(w.keymap, 0) : nullptr;
            say(("layout " + std::string(layout ? layout : "?")).c_str());
        },
        [](void *, wl_keyboard *, std::uint32_t, wl_surface *, wl_array *) { say("focus"); },
        [](void *, wl_keyboard *, std::uint32_t, wl_surface *) { say("unfocus"); },
        [](void *, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t state) {
            if (state != WL_KEYBOARD_KEY_STATE_PRESSED)
                return;
            const xkb_keysym_t *syms = nullptr;
            // Level 0 of the first layout, whatever modifiers are held: Shift with the A key of a
            // US layout still prints "key a".
            const int n =
                w.keymap ? xkb_keymap_key_get_syms_by_level(w.keymap, key + 8, 0, 0, &syms) : 0;
            char name[64] = "none";
            if (n > 0)
                xkb_keysym_get_name(syms[0], name, sizeof name);
            say(("key " + std::string(name)).c_str());
        },
        [](void *, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t locked,
           std::uint32_t) {
            // Looked up at each event, because a new keymap may number its modifiers differently.
            const xkb_mod_index_t num =
                w.keymap ? xkb_keymap_mod_get_index(w.keymap, XKB_MOD_NAME_NUM) : XKB_MOD_INVALID;
            if (num == XKB_MOD_INVALID)
                fail("the keymap the compositor sent has no Num Lock modifier");
            // The index picks a bit of the mask: with index 4 the value tested is 16.
            say(locked & (1u << num) ? "numlock on" : "numlock off");
        },
        [](void *, wl_keyboard *, std::int32_t, std::int32_t) {}};
    wl_keyboard_add_listener(wl_seat_get_keyboard(w.seat), &keyboardListener, nullptr);
    // This commit carries no buffer: it asks for the first configure, whose handler attaches one
    // and so maps the window.
    wl_surface_commit(w.surface);
    return dispatchForever();
}

void sendKeymap(zwp_virtual_keyboard_v1 *keyboard, const std::string &text) {
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    // The terminating null is part of the keymap's size, so a text of 10 characters is written and
    // announced as 11 bytes.
    if (write(fd, text.c_str(), text.size() + 1) != ssize_t(text.size() + 1))
        fail("cannot write the keymap");
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   std::uint32_t(text.size() + 1));
    close(fd);
}

// Compiled from names, then stripped of every key action: Num_Lock stays a key that locks
// nothing, as in a keymap written without the compatibility section.
int tapWithoutLock() {
    auto *manager =
        need<zwp_virtual_keyboard_manager_v1>(zwp_virtual_keyboard_manager_v1_interface, 1);
    auto *seat = need<wl_seat>(wl_seat_interface, 1);
    auto *keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", nullptr, nullptr};
    xkb_keymap *full = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::string text = xkb_keymap_get_as_string(full, XKB_KEYMAP_FORMAT_TEXT_V1);
    const auto compat = text.find("xkb_compatibility");
    // Blocks inside the section are indented, so the first closing brace at the start of a line
    // ends the section itself. A failed search makes the following ones fail too, so one check
    // afterwards is enough.
    const auto open = text.find('{', compat), end = text.find("\n};", open);
    if (compat == std::string::npos || end == std::string::npos)
        fail("unexpected keymap text");
    // Keeps everything up to the opening brace and from the closing one on, leaving an empty
    // section between them.
    text = text.substr(0, open + 1) + "\n" + text.substr(end);
    xkb_keymap *keymap = xkb_keymap_new_from_string(
        context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        fail("the keymap without actions did not compile");
    sendKeymap(keyboard, text);
    xkb_state *state = xkb_state_new(keymap);
    // A virtual keyboard's client reports modifiers itself, so a local state follows each key and
    // its masks are sent after it.
    for (bool pressed : {true, false}) {
        zwp_virtual_keyboard_v1_key(keyboard, 0, KEY_NUMLOCK, pressed);
        xkb_state_update_key(state, KEY_NUMLOCK + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(
            keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    // Waits until the compositor has handled the tap, since returning from here ends the process
    // and its connection.
    return wl_display_roundtrip(display) < 0 ? 1 : 0;
}

int user(const char *layout, const char *variant, bool numLock) {
    auto *manager =
        need<zwp_virtual_keyboard_manager_v1>(zwp_virtual_keyboard_manager_v1_interface, 1);
    auto *seat = need<wl_seat>(wl_seat_interface, 1);
    auto *keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, variant, nullptr};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        fail("no such layout");
    const std::string text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    sendKeymap(keyboard, text);
    const xkb_mod_index_t num = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM);
    // A keymap without the modifier gives 0 instead of a shift by the invalid index, and the probe
    // goes on with nothing locked.
    const std::uint32_t locked = numLock && num != XKB_MOD_INVALID ? 1u << num : 0;
    for (bool pressed : {true, false}) {
        zwp_virtual_keyboard_v1_key(keyboard, 0, KEY_LEFTSHIFT, pressed);
        // 1 is the bit of Shift, modifier index 0. The locked mask goes with both states, because
        // each one replaces the last and Num Lock would otherwise go off.
        zwp_virtual_keyboard_v1_modifiers(keyboard, pressed ? 1 : 0, 0, locked, 0);
    }
    // "ready" is printed only after the compositor has processed the keymap and keys, so a reader
    // may rely on them from then on.
    if (wl_display_roundtrip(display) < 0)
        return 1;
    say("ready");
    // The virtual keyboard lasts no longer than the connection, so the process has to stay.
    return dispatchForever();
}

} // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    display = wl_display_connect(nullptr);
    if (!display)
        fail("no Wayland compositor");
    if (what == "idle" && argc > 2)
        return idle(std::uint32_t(std::atoi(argv[2])));
    if (what == "numlock")
        return numlock();
    if (what == "tap-no-lock")
        return tapWithoutLock();
    // "-" stands for no variant, so that num-lock can follow: "user de - num-lock" passes a null
    // variant and true.
    if (what == "user" && argc > 2)
        return user(argv[2], argc > 3 && std::strcmp(argv[3], "-") ? argv[3] : nullptr,
                    argc > 4 && !std::strcmp(argv[4], "num-lock"));
    // Also reached when a mode lacks its argument, as "idle" without a time.
    fail("usage: wayland-probe idle MS | numlock | tap-no-lock | user LAYOUT [VARIANT|- "
         "[num-lock]]");
}
