#include "platform/wayland/compositor.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "fake-input-client-protocol.h"
#include "idle-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#include "platform/wayland/fake_input.h"
#include "platform/wayland/virtual_keyboard.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>

namespace platform::wayland {

WaylandDesktop::Compositor::Compositor(std::function<std::optional<bool>()> sessionNumLock)
    : display_(wl_display_connect(nullptr)) {
    if (!display_)
        throw std::runtime_error("The program cannot reach the Wayland compositor of this session "
                                 "(WAYLAND_DISPLAY=" +
                                 qEnvironmentVariable("WAYLAND_DISPLAY").toStdString() + ").");
    registry_.reset(wl_display_get_registry(display_.get()));
    wl_registry_add_listener(registry_.get(), &registryListener, this);
    if (!roundtrip())
        throw std::runtime_error("The Wayland compositor did not list what it offers: " + lost() +
                                 ".");
    // Both ways in take the seat's keymap: the virtual keyboard is given it, and fake input's
    // keycodes mean what that keymap says.
    if (auto *seat = bind<wl_seat>(wl_seat_interface, std::min(seatVersion(), 5u)))
        keymap_ = std::make_unique<SeatKeymap>(seat);
    if (keymap_) {
        if (auto *manager =
                bind<zwp_virtual_keyboard_manager_v1>(zwp_virtual_keyboard_manager_v1_interface, 1))
            keys_ = std::make_unique<VirtualKeyboard>(seat(), manager, *keymap_,
                                                      std::move(sessionNumLock));
        // keyboard_key came with version 4.
        else if (auto *input = bind<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface, 4))
            keys_ = std::make_unique<FakeInput>(input);
        auto *notifier = bind<ext_idle_notifier_v1>(ext_idle_notifier_v1_interface, 1);
        auto *kde = notifier ? nullptr : bind<org_kde_kwin_idle>(org_kde_kwin_idle_interface, 1);
        if (notifier || kde)
            idle_ = std::make_unique<WaylandIdleWatch>(notifier, kde, seat(), [this] {
                if (!roundtrip())
                    notifier_->setEnabled(false);
            });
    }
    // KWin offers its window list, like fake input, to programs whose entry asks for it;
    // the list's windows came with destroy in version 4.
    if (auto *manager =
            bind<zwlr_foreign_toplevel_manager_v1>(zwlr_foreign_toplevel_manager_v1_interface, 1))
        toplevels_ = foreignToplevels(manager);
    else if (auto *management = bind<org_kde_plasma_window_management>(
                 org_kde_plasma_window_management_interface, 4))
        toplevels_ = plasmaWindows(management);
    // A compositor that refuses the keyboard or the fake input says so at once; the
    // toplevels it has are told in the same round trip.
    const auto refused = [this] {
        return std::runtime_error(
            "The Wayland compositor refused the program's keyboard: " + lost() + ".");
    };
    if ((keymap_ || toplevels_) && !roundtrip())
        throw refused();
    // The seat's keyboard, asked for once the seat said it has one, brings its keymap: it is
    // known from the start.
    if (keymap_ && !roundtrip())
        throw std::runtime_error("The seat's keymap cannot be read: " + lost() + ".");
    // The virtual keyboard is made now, with the seat's keymap; a compositor that refuses it
    // says so in this round trip.
    if (keys_) {
        keys_->followKeymap();
        if (!roundtrip())
            throw refused();
    }
    // Events are read as they come: a compositor ends a client that leaves them unread
    // until its buffer is full, and other clients' windows change at any time.
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    if (keymap_)
        keymap_->changed = [this] {
            if (keys_)
                keys_->followKeymap();
            if (keymapChanged)
                keymapChanged();
        };
}

std::optional<std::uint32_t> WaylandDesktop::Compositor::activated() {
    if (!toplevels_)
        return std::nullopt;
    if (wl_display_get_error(display_.get()))
        throw std::runtime_error("The foreground window cannot be read: " + lost() + ".");
    return toplevels_->activated();
}

std::optional<std::uint32_t> WaylandDesktop::Compositor::numLockCode() const {
    const auto key = numLockKey(keymap_->keymap());
    if (!key || *key < evdevOffset)
        return std::nullopt;
    return *key - evdevOffset;
}

void WaylandDesktop::Compositor::tap() {
    readEvents();
    if (wl_display_get_error(display_.get()))
        cannotTap(lost());
    const auto code = numLockCode();
    if (!code)
        return;
    keys_->key(*code, true);
    keys_->key(*code, false);
    if (!roundtrip()) {
        notifier_->setEnabled(false);
        cannotTap(lost());
    }
}

QString WaylandDesktop::Compositor::layout() const {
    const char *name = xkb_keymap_layout_get_name(keymap_->keymap(), 0);
    return name ? QString::fromUtf8(name) : QStringLiteral("?");
}

std::uint32_t WaylandDesktop::Compositor::seatVersion() const {
    for (const Global &g : globals_)
        if (g.interface == wl_seat_interface.name)
            return g.version;
    return 0;
}

void WaylandDesktop::Compositor::readEvents() {
    wl_display *d = display_.get();
    // Once the connection has an error, dispatching consumes nothing and the events it leaves
    // queued keep prepare_read failing: a retry would never end.
    while (wl_display_prepare_read(d) != 0)
        if (wl_display_dispatch_pending(d) < 0) {
            notifier_->setEnabled(false);
            return;
        }
    pollfd ready{wl_display_get_fd(d), POLLIN, 0};
    const bool read =
        poll(&ready, 1, 0) > 0 ? wl_display_read_events(d) >= 0 : (wl_display_cancel_read(d), true);
    // What the events asked of us (KWin's windows are asked for) goes out at once.
    if (!read || wl_display_dispatch_pending(d) < 0 || (wl_display_flush(d) < 0 && errno != EAGAIN))
        notifier_->setEnabled(false);
}

std::string WaylandDesktop::Compositor::lost() const {
    const int error = wl_display_get_error(display_.get());
    const wl_interface *interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_.get(), &interface, &id);
    if (error == EPROTO && interface)
        return "the compositor refused a request (" + std::string(interface->name) + " error " +
               std::to_string(code) + ")";
    return "the connection to the Wayland compositor was lost (" +
           std::string(std::strerror(error)) + ")";
}

void WaylandDesktop::Compositor::global(void *data, wl_registry *, std::uint32_t name,
                                        const char *interface, std::uint32_t version) {
    static_cast<Compositor *>(data)->globals_.push_back({name, interface, version});
}

void WaylandDesktop::Compositor::globalRemove(void *data, wl_registry *, std::uint32_t name) {
    auto &globals = static_cast<Compositor *>(data)->globals_;
    std::erase_if(globals, [name](const Global &g) { return g.name == name; });
}

} // namespace platform::wayland
