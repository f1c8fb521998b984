#include "platform/wayland/wayland_desktop.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "fake-input-client-protocol.h"
#include "idle-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#include "platform/wayland/seat_keymap.h"
#include "platform/wayland/wayland_idle.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::wayland {
namespace {

template <auto free> struct Free {
    template <typename T> void operator()(T *p) const { free(p); }
};
template <typename T, auto free> using Owned = std::unique_ptr<T, Free<free>>;

[[noreturn]] void cannotTap(const std::string &why) {
    throw std::runtime_error("Num Lock cannot be tapped: " + why + ".");
}

// xkbcommon's offset between its keycodes and the kernel's input event codes.
constexpr xkb_keycode_t evdevOffset = 8;

// One way into the compositor's keyboard input.
class KeyInput {
public:
    virtual ~KeyInput() = default;
    // A Linux input event code, pressed or released.
    virtual void key(std::uint32_t code, bool pressed) = 0;
};

// A keyboard of the program's own on the seat, with the seat's own keymap, so a client that
// reads the keymap while our keyboard is the seat's active one sees the user's layout. The
// compositor takes the modifier state from the keyboard too, so the keyboard keeps an xkb state
// of that keymap: in it Num Lock locks, as on a real keyboard.
class VirtualKeyboard : public KeyInput {
public:
    VirtualKeyboard(wl_seat *seat, zwp_virtual_keyboard_manager_v1 *manager, SeatKeymap &keymap,
                    std::function<std::optional<bool>()> sessionNumLock)
        : manager_(manager),
          keyboard_(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat)),
          keymap_(keymap), sessionNumLock_(std::move(sessionNumLock)) {
        follow();
    }

    ~VirtualKeyboard() override {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
        zwp_virtual_keyboard_manager_v1_destroy(manager_);
    }

    // The seat's keymap, once it has changed; Num Lock stays as it was. A compositor may make a
    // keyboard the seat's own as soon as it has a keymap, and hand the focused window its
    // modifiers: they go with the keymap.
    void follow() {
        const bool numLock = state_ && xkb_state_mod_name_is_active(state_.get(), XKB_MOD_NAME_NUM,
                                                                    XKB_STATE_MODS_LOCKED) > 0;
        state_.reset(xkb_state_new(keymap_.keymap()));
        setNumLock(numLock);
        sendKeymap();
        takeSessionNumLock();
        sendModifiers();
    }

    void key(std::uint32_t code, bool pressed) override {
        if (pressed)
            takeSessionNumLock();
        zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), code,
                                    pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                            : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(state_.get(), code + evdevOffset, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
        sendModifiers();
    }

private:
    // Ours start from the session's Num Lock: the state the compositor last gave Xwayland, taken
    // whenever it has changed there (at the start, or the user's own keys in an X window), and
    // our own taps' state otherwise.
    void takeSessionNumLock() {
        if (!sessionNumLock_)
            return;
        const auto session = sessionNumLock_();
        if (session && session != sessionSeen_)
            setNumLock(*session);
        sessionSeen_ = session;
    }

    void sendModifiers() {
        zwp_virtual_keyboard_v1_modifiers(
            keyboard_, xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE));
    }

    void setNumLock(bool locked) {
        const xkb_mod_index_t num = xkb_keymap_mod_get_index(keymap_.keymap(), XKB_MOD_NAME_NUM);
        if (num == XKB_MOD_INVALID)
            return;
        const auto mods = [this](xkb_state_component which) {
            return xkb_state_serialize_mods(state_.get(), which);
        };
        const xkb_mod_mask_t others = mods(XKB_STATE_MODS_LOCKED) & ~(1u << num);
        xkb_state_update_mask(state_.get(), mods(XKB_STATE_MODS_DEPRESSED),
                              mods(XKB_STATE_MODS_LATCHED), others | (locked ? 1u << num : 0u), 0,
                              0, xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_LOCKED));
    }

    // The keymap goes as the text of a sealed-size file the compositor maps.
    void sendKeymap() {
        const std::string &text = keymap_.text();
        const std::size_t size = text.size() + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && write(fd, text.c_str(), size) == ssize_t(size);
        if (written)
            zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           std::uint32_t(size));
        const int error = errno;
        if (fd >= 0)
            close(fd); // the request holds its own copy
        if (!written)
            cannotTap(std::string("the virtual keyboard's keymap could not be passed on (") +
                      std::strerror(error) + ")");
    }

    static std::uint32_t milliseconds() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return std::uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    }

    zwp_virtual_keyboard_manager_v1 *manager_;
    zwp_virtual_keyboard_v1 *keyboard_;
    SeatKeymap &keymap_;
    std::function<std::optional<bool>()> sessionNumLock_;
    std::optional<bool> sessionSeen_;
    Owned<xkb_state, xkb_state_unref> state_;
};

// KWin's fake input: keys go through the session's own keyboard and keymap, by keycode.
class FakeInput : public KeyInput {
public:
    explicit FakeInput(org_kde_kwin_fake_input *input) : input_(input) {
        org_kde_kwin_fake_input_authenticate(
            input_, QCoreApplication::applicationName().toUtf8().constData(),
            "Taps Num Lock twice every few minutes so the session does not go idle.");
    }
    ~FakeInput() override { org_kde_kwin_fake_input_destroy(input_); }

    void key(std::uint32_t code, bool pressed) override {
        org_kde_kwin_fake_input_keyboard_key(
            input_, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }

private:
    org_kde_kwin_fake_input *input_;
};

// For the events a listener has no use for: converts to any listener function.
struct Ignored {
    template <typename... A> using Function = void (*)(A...);
    template <typename... A> static void ignore(A...) {}
    template <typename... A> constexpr operator Function<A...>() const { return &ignore<A...>; }
};
constexpr Ignored ignored;

// The compositor's toplevel windows, of every client, each with a number of its own while the
// connection lasts, and which one is activated.
class Toplevels {
public:
    virtual ~Toplevels() = default;
    // The activated toplevel's number, or 0.
    std::uint32_t activated() const {
        for (const auto &[proxy, window] : windows_)
            if (window.active)
                return window.number;
        return 0;
    }

protected:
    struct Window {
        std::uint32_t number;
        bool active = false;
        bool pending = false; // until the compositor's group of changes is done
    };
    Window &add(void *proxy) { return windows_[proxy] = {next_++}; }
    template <typename T> void forget(void (*destroy)(T *), T *window) {
        destroy(window);
        windows_.erase(window);
    }
    template <typename T> void forgetAll(void (*destroy)(T *)) {
        for (const auto &[proxy, window] : windows_)
            destroy(static_cast<T *>(proxy));
        windows_.clear();
    }
    std::map<void *, Window> windows_;

private:
    std::uint32_t next_ = 1;
};

// wlroots compositors: a toplevel's state comes in groups that done ends.
class ForeignToplevels : public Toplevels {
public:
    explicit ForeignToplevels(zwlr_foreign_toplevel_manager_v1 *manager) : manager_(manager) {
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &managerListener, this);
    }
    ~ForeignToplevels() override {
        forgetAll(zwlr_foreign_toplevel_handle_v1_destroy);
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }

private:
    static void added(void *data, zwlr_foreign_toplevel_manager_v1 *,
                      zwlr_foreign_toplevel_handle_v1 *handle) {
        auto *self = static_cast<ForeignToplevels *>(data);
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, self);
        self->add(handle);
    }
    static void state(void *data, zwlr_foreign_toplevel_handle_v1 *handle, wl_array *states) {
        const auto *begin = static_cast<const std::uint32_t *>(states->data);
        const auto *end = begin + states->size / sizeof *begin;
        static_cast<ForeignToplevels *>(data)->windows_[handle].pending =
            std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
    }
    static void done(void *data, zwlr_foreign_toplevel_handle_v1 *handle) {
        Window &window = static_cast<ForeignToplevels *>(data)->windows_[handle];
        window.active = window.pending;
    }
    static void closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle) {
        static_cast<ForeignToplevels *>(data)->forget(zwlr_foreign_toplevel_handle_v1_destroy,
                                                      handle);
    }

    static constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{added, ignored};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handleListener{
        ignored, ignored, ignored, ignored, state, done, closed, ignored};

    zwlr_foreign_toplevel_manager_v1 *manager_;
};

// KWin: every window's state flags, of which one is "active".
class PlasmaWindows : public Toplevels {
public:
    explicit PlasmaWindows(org_kde_plasma_window_management *management) : management_(management) {
        org_kde_plasma_window_management_add_listener(management_, &managementListener, this);
    }
    ~PlasmaWindows() override {
        forgetAll(org_kde_plasma_window_destroy);
        org_kde_plasma_window_management_destroy(management_);
    }

private:
    static void added(void *data, org_kde_plasma_window_management *management, std::uint32_t id) {
        auto *window = org_kde_plasma_window_management_get_window(management, id);
        org_kde_plasma_window_add_listener(window, &windowListener, data);
        static_cast<PlasmaWindows *>(data)->add(window);
    }
    static void stateChanged(void *data, org_kde_plasma_window *window, std::uint32_t flags) {
        static_cast<PlasmaWindows *>(data)->windows_[window].active =
            flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
    }
    static void unmapped(void *data, org_kde_plasma_window *window) {
        static_cast<PlasmaWindows *>(data)->forget(org_kde_plasma_window_destroy, window);
    }

    static constexpr org_kde_plasma_window_management_listener managementListener{
        ignored, added, ignored, ignored, ignored};
    static constexpr org_kde_plasma_window_listener windowListener{
        ignored, ignored, stateChanged, ignored, ignored, unmapped, ignored, ignored, ignored,
        ignored, ignored, ignored,      ignored, ignored, ignored,  ignored, ignored};

    org_kde_plasma_window_management *management_;
};

} // namespace

// The program's own connection to the compositor, beside the toolkit's to Xwayland.
class WaylandDesktop::Compositor {
public:
    explicit Compositor(std::function<std::optional<bool>()> sessionNumLock)
        : display_(wl_display_connect(nullptr)) {
        if (!display_)
            throw std::runtime_error(
                "The program cannot reach the Wayland compositor of this session "
                "(WAYLAND_DISPLAY=" +
                qEnvironmentVariable("WAYLAND_DISPLAY").toStdString() + ").");
        registry_.reset(wl_display_get_registry(display_.get()));
        wl_registry_add_listener(registry_.get(), &registryListener, this);
        if (!roundtrip())
            throw std::runtime_error(
                "The Wayland compositor did not list what it offers: " + lost() + ".");
        // Both ways in take the seat's keymap: the virtual keyboard is given it, and fake input's
        // keycodes mean what that keymap says.
        if (auto *seat = bind<wl_seat>(wl_seat_interface, std::min(seatVersion(), 5u)))
            keymap_ = std::make_unique<SeatKeymap>(seat);
        if (keymap_) {
            if (auto *manager = bind<zwp_virtual_keyboard_manager_v1>(
                    zwp_virtual_keyboard_manager_v1_interface, 1))
                keys_ = std::make_unique<VirtualKeyboard>(seat(), manager, *keymap_,
                                                          std::move(sessionNumLock));
            // keyboard_key came with version 4.
            else if (auto *input =
                         bind<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface, 4))
                keys_ = std::make_unique<FakeInput>(input);
            auto *notifier = bind<ext_idle_notifier_v1>(ext_idle_notifier_v1_interface, 1);
            auto *kde =
                notifier ? nullptr : bind<org_kde_kwin_idle>(org_kde_kwin_idle_interface, 1);
            if (notifier || kde)
                idle_ = std::make_unique<WaylandIdleWatch>(notifier, kde, seat(), [this] {
                    if (!roundtrip())
                        notifier_->setEnabled(false);
                });
        }
        // KWin offers its window list, like fake input, to programs whose entry asks for it;
        // the list's windows came with destroy in version 4.
        if (auto *manager = bind<zwlr_foreign_toplevel_manager_v1>(
                zwlr_foreign_toplevel_manager_v1_interface, 1))
            toplevels_ = std::make_unique<ForeignToplevels>(manager);
        else if (auto *management = bind<org_kde_plasma_window_management>(
                     org_kde_plasma_window_management_interface, 4))
            toplevels_ = std::make_unique<PlasmaWindows>(management);
        // A compositor that refuses the keyboard or the fake input says so at once; the
        // toplevels it has are told in the same round trip.
        if ((keymap_ || toplevels_) && !roundtrip())
            throw std::runtime_error(
                "The Wayland compositor refused the program's keyboard: " + lost() + ".");
        // The seat's keyboard, asked for once the seat said it has one, brings its keymap: it is
        // known from the start.
        if (keymap_ && !roundtrip())
            throw std::runtime_error("The seat's keymap cannot be read: " + lost() + ".");
        // Events are read as they come: a compositor ends a client that leaves them unread
        // until its buffer is full, and other clients' windows change at any time.
        notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.get()),
                                                      QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        if (keymap_)
            keymap_->changed = [this] {
                if (auto *keyboard = dynamic_cast<VirtualKeyboard *>(keys_.get()))
                    keyboard->follow();
                if (keymapChanged)
                    keymapChanged();
            };
    }

    bool canTap() const { return bool(keys_); }

    // The activated toplevel as the compositor last told it; nothing when it does not tell.
    std::optional<std::uint32_t> activated() {
        if (!toplevels_)
            return std::nullopt;
        if (wl_display_get_error(display_.get()))
            throw std::runtime_error("The foreground window cannot be read: " + lost() + ".");
        return toplevels_->activated();
    }

    // The key that carries Num Lock in the seat's keymap, as a Linux input event code; nothing
    // when no key carries it.
    std::optional<std::uint32_t> numLockCode() const {
        const auto key = numLockKey(keymap_->keymap());
        if (!key || *key < evdevOffset)
            return std::nullopt;
        return *key - evdevOffset;
    }

    // Nothing is sent where no key carries Num Lock: another key would be typed in its place.
    // What the compositor has sent is read first, so the tap goes by its latest keymap.
    void tap() {
        readEvents();
        const auto code = numLockCode();
        if (!code)
            return;
        keys_->key(*code, true);
        keys_->key(*code, false);
        if (!roundtrip())
            cannotTap(lost());
    }

    // The first layout's name in the seat's keymap, for messages.
    QString layout() const {
        const char *name = xkb_keymap_layout_get_name(keymap_->keymap(), 0);
        return name ? QString::fromUtf8(name) : QStringLiteral("?");
    }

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

    std::uint32_t seatVersion() const {
        for (const Global &g : globals_)
            if (g.interface == wl_seat_interface.name)
                return g.version;
        return 0;
    }
    wl_seat *seat() const { return keymap_->seat(); }

    // Reads what has come without waiting: a round trip may have read it already. A lost
    // connection stops the reading and is told at the next use.
    void readEvents() {
        wl_display *d = display_.get();
        while (wl_display_prepare_read(d) != 0)
            wl_display_dispatch_pending(d);
        pollfd ready{wl_display_get_fd(d), POLLIN, 0};
        const bool read = poll(&ready, 1, 0) > 0 ? wl_display_read_events(d) >= 0
                                                 : (wl_display_cancel_read(d), true);
        // What the events asked of us (KWin's windows are asked for) goes out at once.
        if (!read || wl_display_dispatch_pending(d) < 0 ||
            (wl_display_flush(d) < 0 && errno != EAGAIN))
            notifier_->setEnabled(false);
    }

    std::string lost() const {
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

    static void global(void *data, wl_registry *, std::uint32_t name, const char *interface,
                       std::uint32_t version) {
        static_cast<Compositor *>(data)->globals_.push_back({name, interface, version});
    }
    static void globalRemove(void *data, wl_registry *, std::uint32_t name) {
        auto &globals = static_cast<Compositor *>(data)->globals_;
        std::erase_if(globals, [name](const Global &g) { return g.name == name; });
    }
    static constexpr wl_registry_listener registryListener{global, globalRemove};

    // Each before what lives on it: the objects go before the connection they were made on.
    Owned<wl_display, wl_display_disconnect> display_;
    Owned<wl_registry, wl_registry_destroy> registry_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Global> globals_;
    std::unique_ptr<SeatKeymap> keymap_;
    std::unique_ptr<KeyInput> keys_;
    std::unique_ptr<WaylandIdleWatch> idle_;
    std::unique_ptr<Toplevels> toplevels_;
};

WaylandDesktop::WaylandDesktop(Desktop &xwayland, bool xwaylandTopmost,
                               std::function<std::optional<bool>()> sessionNumLock)
    : compositor_(std::make_unique<Compositor>(std::move(sessionNumLock))), xwayland_(xwayland),
      xwaylandTopmost_(xwaylandTopmost) {
    // Told only when it changes: a new keymap often changes nothing the user is told.
    compositor_->keymapChanged = [this, said = keymapLimitation()]() mutable {
        QString now = keymapLimitation();
        if (now != said && told_)
            told_(now);
        said = std::move(now);
    };
}

WaylandDesktop::~WaylandDesktop() = default;

// Toplevels of Wayland clients get ids above X11's 32 bits, so no X window has one.
constexpr Desktop::WindowId waylandWindows = Desktop::WindowId(1) << 32;

Desktop::WindowId WaylandDesktop::foregroundWindow() {
    // Compositors clear the Xwayland window manager's active window while a Wayland client's
    // window is activated: an X window named there is the foreground.
    if (const WindowId x = xwayland_.foregroundWindow())
        return x;
    const auto activated = compositor_->activated();
    return activated && *activated ? waylandWindows | *activated : 0;
}

Desktop::WindowId WaylandDesktop::windowOf(QWidget &window) {
    return xwayland_.windowOf(window);
}

bool WaylandDesktop::setTopmost(WindowId window, bool topmost) {
    // Wayland clients' windows have no topmost band.
    return xwaylandTopmost_ && window < waylandWindows && xwayland_.setTopmost(window, topmost);
}

void WaylandDesktop::tapNumLock() {
    if (compositor_->canTap())
        compositor_->tap();
    else
        xwayland_.tapNumLock();
}

QString WaylandDesktop::limitation() const {
    if (compositor_->canTap())
        return keymapLimitation();
    return QStringLiteral(
        "This Wayland compositor lets the program give it no keyboard input: it offers neither a "
        "virtual keyboard (wlroots compositors such as sway) nor fake input (KDE Plasma, which "
        "allows it to the program when installed with its desktop entry). The Num Lock taps "
        "reach only the programs running through Xwayland, and the session can still go idle.");
}

QString WaylandDesktop::keymapLimitation() const {
    if (!compositor_->canTap() || compositor_->numLockCode())
        return {};
    return QStringLiteral("No key of the keyboard layout %1 carries Num Lock: the program sends "
                          "no key in its place, and the session can go idle.")
        .arg(compositor_->layout());
}

void WaylandDesktop::onLimitation(std::function<void(const QString &)> told) {
    told_ = std::move(told);
}

IdleWatch *WaylandDesktop::idleWatch() {
    return compositor_->idle();
}

bool WaylandDesktop::reachesIdleTime() {
    return compositor_->canTap() && compositor_->numLockCode();
}

} // namespace platform::wayland
