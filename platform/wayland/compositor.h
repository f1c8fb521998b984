#pragma once

#include "platform/wayland/key_input.h"
#include "platform/wayland/seat_keymap.h"
#include "platform/wayland/toplevels.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/wayland/wayland_idle.h"
#include "platform/wayland/wayland_support.h"

#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <wayland-client.h>

namespace platform::wayland {

// wl_registry_destroy is the protocol header's static function, which no member's type in a
// header may name.
inline void destroyRegistry(wl_registry *registry) {
    wl_registry_destroy(registry);
}

// The program's own connection to the compositor, beside the toolkit's to Xwayland: the globals
// it offers, bound to the ways in it has.
class WaylandDesktop::Compositor {
public:
    explicit Compositor(std::function<std::optional<bool>()> sessionNumLock);

    bool canTap() const { return bool(keys_); }

    // The activated toplevel as the compositor last told it; nothing when it does not tell.
    std::optional<std::uint32_t> activated();

    // The key that carries Num Lock in the seat's keymap, as a Linux input event code; nothing
    // when no key carries it.
    std::optional<std::uint32_t> numLockCode() const;

    // Nothing is sent where no key carries Num Lock: another key would be typed in its place.
    // What the compositor has sent is read first, so the tap goes by its latest keymap.
    void tap();

    // The first layout's name in the seat's keymap, for messages.
    QString layout() const;

    IdleWatch *idle() const { return idle_.get(); }

    std::function<void()> keymapChanged;

private:
    struct Global {
        std::uint32_t name;
        std::string interface;
        std::uint32_t version;
    };

    template <typename T> T *bind(const wl_interface &interface, std::uint32_t version) {
        for (const Global &g : globals_)
            if (g.interface == interface.name && g.version >= version)
                return static_cast<T *>(
                    wl_registry_bind(registry_.get(), g.name, &interface, version));
        return nullptr;
    }

    bool roundtrip() { return wl_display_roundtrip(display_.get()) >= 0; }

    std::uint32_t seatVersion() const;
    wl_seat *seat() const { return keymap_->seat(); }

    // Reads what has come without waiting: a round trip may have read it already. A lost
    // connection stops the reading and is told at the next use.
    void readEvents();

    std::string lost() const;

    static void global(void *data, wl_registry *, std::uint32_t name, const char *interface,
                       std::uint32_t version);
    static void globalRemove(void *data, wl_registry *, std::uint32_t name);
    static constexpr wl_registry_listener registryListener{global, globalRemove};

    // Each before what lives on it: the objects go before the connection they were made on.
    Owned<wl_display, wl_display_disconnect> display_;
    Owned<wl_registry, destroyRegistry> registry_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Global> globals_;
    std::unique_ptr<SeatKeymap> keymap_;
    std::unique_ptr<KeyInput> keys_;
    std::unique_ptr<WaylandIdleWatch> idle_;
    std::unique_ptr<Toplevels> toplevels_;
};

} // namespace platform::wayland
