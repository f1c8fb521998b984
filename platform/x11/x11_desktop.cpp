#include "platform/x11/x11_desktop.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace platform::x11 {
namespace {

// The toolkit silences Xlib's errors on its display; a tap collects those of its own requests.
int trappedError = Success;

int trapError(Display *, XErrorEvent *event) {
    trappedError = event->error_code;
    return 0;
}

// The server's keymap, read at every tap: the toolkit's Xlib never sees keyboard mapping
// changes, so the keymap Xlib caches on its display goes stale.
class Keymap {
public:
    explicit Keymap(Display *display)
        : xkb_(XkbGetMap(display,
                         XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask | XkbVirtualModsMask,
                         XkbUseCoreKbd)) {
        if (!xkb_ || XkbGetNames(display, XkbVirtualModNamesMask, xkb_) != Success ||
            XkbGetState(display, XkbUseCoreKbd, &state_) != Success)
            throw std::runtime_error(
                "Num Lock cannot be tapped: the X server did not give its keyboard mapping.");
    }
    ~Keymap() { XkbFreeKeyboard(xkb_, 0, True); }
    Keymap(const Keymap &) = delete;
    Keymap &operator=(const Keymap &) = delete;

    // The key that means Num_Lock in the current group with no modifier held; 0 when none.
    KeyCode numLockKey() const {
        for (int key = xkb_->min_key_code; key <= xkb_->max_key_code; ++key) {
            unsigned consumed = 0;
            KeySym sym = NoSymbol;
            if (XkbTranslateKeyCode(xkb_, KeyCode(key), XkbBuildCoreState(0, state_.group),
                                    &consumed, &sym) &&
                sym == XK_Num_Lock)
                return KeyCode(key);
        }
        return 0;
    }

    // A key with no symbols and no modifier, which no keyboard sends and no program reads as
    // anything; 0 when every key has a meaning.
    KeyCode spareKey() const {
        for (int key = xkb_->max_key_code; key >= xkb_->min_key_code; --key) {
            const KeySym *syms = XkbKeySymsPtr(xkb_, key);
            if (xkb_->map->modmap[key] == 0 &&
                std::all_of(syms, syms + XkbKeyNumSyms(xkb_, key),
                            [](KeySym sym) { return sym == NoSymbol; }))
                return KeyCode(key);
        }
        return 0;
    }

    // For lending a key; the map is this object's copy.
    XkbDescPtr description() const { return xkb_; }

    // The modifier Num Lock locks: the one of Mod1 to Mod5 the NumLock virtual modifier stands
    // for, or by convention Mod2 where nothing binds it. Shift, Lock and Control are never it,
    // though a remapped Caps Lock key carrying Num_Lock adds Lock to the virtual modifier.
    int numLockModifier(Display *display) const {
        const Atom name = XInternAtom(display, "NumLock", False);
        for (int i = 0; i < XkbNumVirtualMods; ++i)
            if (xkb_->names->vmods[i] == name && xkb_->server->vmods[i])
                for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod)
                    if (xkb_->server->vmods[i] & (1u << mod))
                        return mod;
        return Mod2MapIndex;
    }

private:
    XkbDescPtr xkb_;
    XkbStateRec state_{};
};

// Num_Lock on a spare key for as long as this lives, with the modifier it locks; the key
// means nothing again afterwards. The modifier goes through the keyboard extension: the core
// request is refused where the server's keyboards disagree about a key.
class BorrowedKey {
public:
    BorrowedKey(Display *display, XkbDescPtr xkb, KeyCode key, int modifier)
        : display_(display), xkb_(xkb), key_(key) {
        KeySym numLock = XK_Num_Lock;
        XChangeKeyboardMapping(display_, key_, 1, &numLock, 1);
        setModifiers(1u << modifier);
    }
    ~BorrowedKey() {
        setModifiers(0);
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, key_, 1, &none, 1);
        XSync(display_, False);
    }
    BorrowedKey(const BorrowedKey &) = delete;
    BorrowedKey &operator=(const BorrowedKey &) = delete;

private:
    void setModifiers(unsigned modifiers) {
        xkb_->map->modmap[key_] = (unsigned char)modifiers;
        XkbMapChangesRec changes{};
        changes.changed = XkbModifierMapMask;
        changes.first_modmap_key = key_;
        changes.num_modmap_keys = 1;
        XkbChangeMap(display_, xkb_, &changes);
    }

    Display *display_;
    XkbDescPtr xkb_;
    KeyCode key_;
};

void pressAndRelease(Display *display, KeyCode key) {
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XSync(display, False); // sends both and waits for the server's verdict
}

} // namespace

X11Desktop::X11Desktop() : display_(toolkitDisplay()) {}

X11DesktopState &X11Desktop::state() {
    if (!state_)
        state_.emplace(DisplayString(display_));
    return *state_;
}

Desktop::WindowId X11Desktop::foregroundWindow() {
    return state().activeWindow();
}

Desktop::WindowId X11Desktop::windowOf(QWidget &window) {
    return window.winId();
}

bool X11Desktop::setTopmost(WindowId id, bool topmost) {
    const auto window = xcb_window_t(id);
    // The manager ignores requests about windows it does not manage, and so do we.
    return id == window && state().setAbove(window, topmost);
}

void X11Desktop::tapNumLock() {
    int event, error, major, minor;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
        throw std::runtime_error("Num Lock cannot be tapped: the X server has no XTest extension.");
    // A round trip: the errors of earlier requests have come in and are not this tap's.
    const Keymap keymap(display_);
    // Only a key that means Num Lock as it stands is pressed: any other would type into the
    // user's window, or lock something else.
    const KeyCode key = keymap.numLockKey();
    trappedError = Success;
    const XErrorHandler previous = XSetErrorHandler(trapError);
    try {
        if (key) {
            pressAndRelease(display_, key);
        } else {
            const KeyCode spare = keymap.spareKey();
            if (!spare)
                throw std::runtime_error("Num Lock cannot be tapped: the keyboard has no key for "
                                         "Num Lock, and no spare key to lend it.");
            const BorrowedKey borrowed(display_, keymap.description(), spare,
                                       keymap.numLockModifier(display_));
            pressAndRelease(display_, spare);
        }
    } catch (...) {
        XSetErrorHandler(previous);
        throw;
    }
    XSetErrorHandler(previous);
    if (trappedError != Success) {
        char text[256] = {};
        XGetErrorText(display_, trappedError, text, sizeof text);
        throw std::runtime_error("Num Lock cannot be tapped: the X server refused the key (" +
                                 std::string(text) + ").");
    }
}

} // namespace platform::x11
