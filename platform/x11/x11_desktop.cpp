#include "platform/x11/x11_desktop.h"

#include "platform/error.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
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
                         XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask |
                             XkbVirtualModsMask | XkbKeyActionsMask,
                         XkbUseCoreKbd)) {
        if (!xkb_ || XkbGetNames(display, XkbVirtualModNamesMask, xkb_) != Success ||
            XkbGetState(display, XkbUseCoreKbd, &state_) != Success)
            cannotTap("the X server did not give its keyboard mapping");
    }
    ~Keymap() { XkbFreeKeyboard(xkb_, 0, True); }
    Keymap(const Keymap &) = delete;
    Keymap &operator=(const Keymap &) = delete;

    // The key that means Num_Lock in the current group with no modifier held and locks the
    // modifier given, nothing more; 0 when none. A keymap can make its Num Lock key lock Caps
    // Lock too (xmodmap's Num_Lock on the Caps Lock key does): that key is not tapped.
    KeyCode numLockKey(unsigned modifier) const {
        for (int key = xkb_->min_key_code; key <= xkb_->max_key_code; ++key) {
            unsigned consumed = 0;
            KeySym sym = NoSymbol;
            if (!XkbTranslateKeyCode(xkb_, KeyCode(key), XkbBuildCoreState(0, state_.group),
                                     &consumed, &sym) ||
                sym != XK_Num_Lock)
                continue;
            const int groups = XkbKeyNumGroups(xkb_, key);
            const XkbAction *action =
                XkbKeyActionEntry(xkb_, key, 0, groups ? state_.group % groups : 0);
            if (action && action->type == XkbSA_LockMods && action->mods.mask == modifier)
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

// The key's action, explicit components and modifier, edited on the server's map as it is.
template <typename Edit> void changeKey(Display *display, KeyCode key, Edit edit) {
    XkbDescPtr xkb = XkbGetMap(display,
                               XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask |
                                   XkbExplicitComponentsMask | XkbModifierMapMask,
                               XkbUseCoreKbd);
    if (!xkb)
        return;
    edit(xkb);
    XkbMapChangesRec changes{};
    changes.changed = XkbKeyActionsMask | XkbExplicitComponentsMask | XkbModifierMapMask;
    changes.first_key_act = changes.first_key_explicit = changes.first_modmap_key = key;
    changes.num_key_acts = changes.num_key_explicit = changes.num_modmap_keys = 1;
    XkbChangeMap(display, xkb, &changes);
    XkbFreeKeyboard(xkb, 0, True);
}

// A lent key means nothing again: no action, symbol or modifier.
void giveBack(Display *display, KeyCode key) {
    changeKey(display, key, [&](XkbDescPtr xkb) {
        XkbResizeKeyActions(xkb, key, 0);
        xkb->server->c_explicit[key] = 0;
        xkb->map->modmap[key] = 0;
    });
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display, key, 1, &none, 1);
}

// The key lent, noted on the root window while it is: the server keeps the note when the
// program is killed before it gives the key back, and the next start finds it there.
Atom lentKeyNote(Display *display) {
    return XInternAtom(display, "_VT_ZARN_ON_LENT_KEY", False);
}

// A key that a killed copy lent and did not give back, given back: otherwise it would be taken
// for the keyboard's Num Lock key from then on. Left as it is when it has been given another
// meaning since.
void giveBackLeftLent(Display *display) {
    const Atom note = lentKeyNote(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), note, 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) != Success)
        return;
    const bool noted = data && type == XA_CARDINAL && format == 32 && count == 1;
    const long key = noted ? *reinterpret_cast<long *>(data) : 0;
    if (data)
        XFree(data);
    if (!noted)
        return;
    int min = 0, max = 0;
    XDisplayKeycodes(display, &min, &max);
    if (key >= min && key <= max) {
        int perCode = 0;
        KeySym *syms = XGetKeyboardMapping(display, KeyCode(key), 1, &perCode);
        // The server repeats a key's one symbol in the core map's other groups.
        const bool stillLent = syms && perCode > 0 && syms[0] == XK_Num_Lock &&
                               std::all_of(syms, syms + perCode, [](KeySym sym) {
                                   return sym == NoSymbol || sym == XK_Num_Lock;
                               });
        if (syms)
            XFree(syms);
        if (stillLent)
            giveBack(display, KeyCode(key));
    }
    XDeleteProperty(display, DefaultRootWindow(display), note);
    XSync(display, False);
}

// A spare key lent Num_Lock for as long as this lives, locking exactly the modifier given;
// the key means nothing again afterwards. Its action is its own, not the keymap's rule for
// Num_Lock, which may lock more.
class BorrowedKey {
public:
    BorrowedKey(Display *display, KeyCode key, unsigned modifier) : display_(display), key_(key) {
        const long noted = key_;
        XChangeProperty(display_, DefaultRootWindow(display_), lentKeyNote(display_), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char *>(&noted), 1);
        KeySym numLock = XK_Num_Lock;
        XChangeKeyboardMapping(display_, key_, 1, &numLock, 1);
        changeKey(display_, key_, [&](XkbDescPtr xkb) {
            const int count = std::max(1, int(XkbKeyNumSyms(xkb, key_)));
            if (XkbAction *actions = XkbResizeKeyActions(xkb, key_, count))
                for (int i = 0; i < count; ++i) {
                    actions[i] = {};
                    actions[i].mods.type = XkbSA_LockMods;
                    actions[i].mods.mask = actions[i].mods.real_mods = (unsigned char)modifier;
                }
            xkb->server->c_explicit[key_] |= XkbExplicitInterpretMask;
            xkb->map->modmap[key_] = (unsigned char)modifier;
        });
    }
    ~BorrowedKey() {
        giveBack(display_, key_);
        XDeleteProperty(display_, DefaultRootWindow(display_), lentKeyNote(display_));
        XSync(display_, False);
    }
    BorrowedKey(const BorrowedKey &) = delete;
    BorrowedKey &operator=(const BorrowedKey &) = delete;

private:
    Display *display_;
    KeyCode key_;
};

void pressAndRelease(Display *display, KeyCode key) {
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XSync(display, False); // sends both and waits for the server's verdict
}

} // namespace

X11Desktop::X11Desktop() : display_(toolkitDisplay()) {
    giveBackLeftLent(display_);
}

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
        cannotTap("the X server has no XTest extension");
    // A round trip: the errors of earlier requests have come in and are not this tap's.
    const Keymap keymap(display_);
    // Only a key that means Num Lock as it stands is pressed: any other would type into the
    // user's window, or lock something else.
    const unsigned modifier = 1u << keymap.numLockModifier(display_);
    const KeyCode key = keymap.numLockKey(modifier);
    trappedError = Success;
    const XErrorHandler previous = XSetErrorHandler(trapError);
    try {
        if (key) {
            pressAndRelease(display_, key);
        } else {
            const KeyCode spare = keymap.spareKey();
            if (!spare)
                cannotTap("the keyboard has no key for Num Lock, and no spare key to lend it");
            const BorrowedKey borrowed(display_, spare, modifier);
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
        cannotTap("the X server refused the key (" + std::string(text) + ")");
    }
}

} // namespace platform::x11
