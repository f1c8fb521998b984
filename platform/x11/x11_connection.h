#pragma once

#include <xcb/xcb.h>

#include <map>
#include <string>
#include <vector>

namespace platform::x11 {

// The X connection the toolkit holds; requests here are checked, so an X error comes back to
// the caller instead of reaching the toolkit's event handling.
class X11Connection {
public:
    // Throws when the program does not run on X11.
    X11Connection();

    xcb_connection_t *get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // Interned once per name: an atom never changes while the connection lasts.
    xcb_atom_t atom(const char *name) const;

    // The 32-bit items of a property; empty when it is missing or the window is gone.
    std::vector<std::uint32_t> property32(xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type) const;
    // A window that still exists and that the manager manages (in _NET_CLIENT_LIST); both
    // asked in one round trip.
    bool isLiveClient(xcb_window_t window) const;
    // Sends an EWMH client message to the root window. Unchecked: no round trip, and a message
    // to the root cannot fail on the window it names.
    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                    std::uint32_t d2 = 0, std::uint32_t d3 = 0) const;

private:
    xcb_connection_t *connection_;
    xcb_window_t root_;
    mutable std::map<std::string, xcb_atom_t> atoms_;
};

} // namespace platform::x11
