#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace platform::x11 {

// An XCB reply, freed with its owner.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r) {
    return Reply<T>(r, &std::free);
}

// The toolkit's Xlib display; throws when the program does not run on X11.
Display *toolkitDisplay();

// An X connection, the toolkit's or one of our own; requests here are checked, so an X error
// comes back to the caller instead of reaching the toolkit's event handling.
class X11Connection {
public:
    // The toolkit's. Throws when the program does not run on X11.
    X11Connection();
    // A connection of our own to the named display, closed with this object; throws when the
    // server refuses it.
    explicit X11Connection(const char *display);
    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    xcb_connection_t *get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // Interned once per name: an atom never changes while the connection lasts.
    xcb_atom_t atom(const char *name) const;

    // The 32-bit items of a property; empty when it is missing or the window is gone.
    std::vector<std::uint32_t> property32(xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type) const;
    // Whether the window manager lists the atom in the root's _NET_SUPPORTED.
    bool supports(const char *name) const;
    // The same from a request sent before.
    std::vector<std::uint32_t> property32(xcb_get_property_cookie_t cookie, xcb_atom_t type) const;
    // Sends an EWMH client message to the root window and returns its sequence number.
    // Unchecked: no round trip, and a message to the root cannot fail on the window it names.
    std::uint32_t sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t d0,
                             std::uint32_t d1, std::uint32_t d2 = 0, std::uint32_t d3 = 0) const;

private:
    xcb_connection_t *connection_;
    bool own_ = false;
    xcb_window_t root_;
    mutable std::map<std::string, xcb_atom_t> atoms_;
};

} // namespace platform::x11
