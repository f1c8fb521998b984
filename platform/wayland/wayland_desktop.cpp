#include "platform/wayland/wayland_desktop.h"

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/input-event-codes.h>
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

// A keyboard of the program's own on the seat. The compositor reads its keys through the keymap
// the keyboard sends and takes the modifier state from the keyboard too, so the keyboard keeps
// an xkb state of that keymap: in it Num Lock locks, as on a real keyboard.
class VirtualKeyboard : public KeyInput {
public:
    VirtualKeyboard(wl_seat *seat, zwp_virtual_keyboard_manager_v1 *manager)
        : seat_(seat), manager_(manager),
          keyboard_(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat)),
          context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
        const xkb_rule_names names{"evdev", "pc105", "us", nullptr, nullptr};
        if (context_)
            keymap_.reset(
                xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!keymap_)
            cannotTap("no keymap could be built for the virtual keyboard (xkb-data missing?)");
        const xkb_keysym_t *syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap_.get(), KEY_NUMLOCK + evdevOffset, 0, 0,
                                             &syms) != 1 ||
            syms[0] != XKB_KEY_Num_Lock)
            cannotTap("the virtual keyboard's keymap has no Num Lock key");
        state_.reset(xkb_state_new(keymap_.get()));
        sendKeymap();
    }

    ~VirtualKeyboard() override {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
        zwp_virtual_keyboard_manager_v1_destroy(manager_);
        wl_seat_destroy(seat_);
    }

    void key(std::uint32_t code, bool pressed) override {
        zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), code,
                                    pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                            : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(state_.get(), code + evdevOffset, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(
            keyboard_, xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE));
    }

private:
    // The keymap goes as the text of a sealed-size file the compositor maps.
    void sendKeymap() {
        const Owned<char, std::free> text(
            xkb_keymap_get_as_string(keymap_.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
        const std::size_t size = text ? std::strlen(text.get()) + 1 : 0;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        const bool written = text && fd >= 0 && write(fd, text.get(), size) == ssize_t(size);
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

    wl_seat *seat_;
    zwp_virtual_keyboard_manager_v1 *manager_;
    zwp_virtual_keyboard_v1 *keyboard_;
    Owned<xkb_context, xkb_context_unref> context_;
    Owned<xkb_keymap, xkb_keymap_unref> keymap_;
    Owned<xkb_state, xkb_state_unref> state_;
};

// KWin's fake input: keys go through the session's own keyboard and keymap.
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

} // namespace

// The program's own connection to the compositor, beside the toolkit's to Xwayland.
class WaylandDesktop::Compositor {
public:
    Compositor() : display_(wl_display_connect(nullptr)) {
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
        if (auto *manager = bind<zwp_virtual_keyboard_manager_v1>(
                zwp_virtual_keyboard_manager_v1_interface, 1)) {
            auto *seat = bind<wl_seat>(wl_seat_interface, 1);
            if (seat)
                keys_ = std::make_unique<VirtualKeyboard>(seat, manager);
            else
                zwp_virtual_keyboard_manager_v1_destroy(manager);
        }
        // keyboard_key came with version 4.
        if (!keys_)
            if (auto *input = bind<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface, 4))
                keys_ = std::make_unique<FakeInput>(input);
        // A compositor that refuses the keyboard or the fake input says so at once.
        if (keys_ && !roundtrip())
            throw std::runtime_error(
                "The Wayland compositor refused the program's keyboard: " + lost() + ".");
    }

    ~Compositor() {
        keys_.reset();
        registry_.reset();
    }

    bool canTap() const { return bool(keys_); }

    void tap(std::uint32_t code) {
        keys_->key(code, true);
        keys_->key(code, false);
        if (!roundtrip())
            cannotTap(lost());
    }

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

    Owned<wl_display, wl_display_disconnect> display_;
    Owned<wl_registry, wl_registry_destroy> registry_;
    std::vector<Global> globals_;
    std::unique_ptr<KeyInput> keys_;
};

WaylandDesktop::WaylandDesktop(Desktop &xwayland)
    : compositor_(std::make_unique<Compositor>()), xwayland_(xwayland) {}

WaylandDesktop::~WaylandDesktop() = default;

Desktop::WindowId WaylandDesktop::foregroundWindow() {
    return xwayland_.foregroundWindow();
}

Desktop::WindowId WaylandDesktop::windowOf(QWidget &window) {
    return xwayland_.windowOf(window);
}

bool WaylandDesktop::setTopmost(WindowId window, bool topmost) {
    return xwayland_.setTopmost(window, topmost);
}

void WaylandDesktop::tapNumLock() {
    if (compositor_->canTap())
        compositor_->tap(KEY_NUMLOCK);
    else
        xwayland_.tapNumLock();
}

QString WaylandDesktop::limitation() const {
    if (compositor_->canTap())
        return {};
    return QStringLiteral(
        "This Wayland compositor lets the program give it no keyboard input: it offers neither a "
        "virtual keyboard (wlroots compositors such as sway) nor fake input (KDE Plasma, which "
        "allows it to the program when installed with its desktop entry). The Num Lock taps "
        "reach only the programs running through Xwayland, and the session can still go idle.");
}

} // namespace platform::wayland
