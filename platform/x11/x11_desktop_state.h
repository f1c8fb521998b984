#pragma once

#include "platform/x11/x11_connection.h"

#include <map>
#include <optional>
#include <vector>

namespace platform::x11 {

// What the keeper asks of the desktop, kept from the X events of a connection of its own: the
// active window, the managed clients and their stacking, and the _NET_WM_STATE of the windows
// asked about. A question whose answer the events already give costs no round trip, and a
// request goes out only when it changes something. The events are read only when a question
// is asked, never in between: every answer first takes in those that have arrived, and the
// server sends them before it answers the client that caused them, so a change another client
// has seen completed is never missed. Errors about vanished windows stay on this connection.
class X11DesktopState {
public:
    explicit X11DesktopState(const char *display);

    // The root's _NET_ACTIVE_WINDOW when it names a live client, else none.
    xcb_window_t activeWindow();
    // Into (at the top of the band) or out of _NET_WM_STATE_ABOVE, asking the manager only for
    // what does not hold yet; false when the window is not a live client.
    bool setAbove(xcb_window_t window, bool above);

private:
    struct Window {
        std::optional<bool> above; // unknown until read, and after each change
        std::uint32_t pending = 0; // sequence of a request not yet seen answered
    };

    void takeEvents();
    // A window that still exists and that the manager manages (in _NET_CLIENT_LIST), as the
    // events taken so far tell.
    bool isLiveClient(xcb_window_t window);
    void take(const xcb_generic_event_t &event);
    // Subscribes to the windows not watched yet and reads the state not known, in one round
    // trip; a window that is gone is left out.
    void watch(const std::vector<xcb_window_t> &windows);
    const std::vector<std::uint32_t> &clients();
    const std::vector<std::uint32_t> &stacking();
    bool topOfBand(xcb_window_t window);

    X11Connection x_;
    const xcb_atom_t active_, clientList_, stackingList_, state_, above_, restack_;
    std::optional<xcb_window_t> activeWindow_;
    std::optional<std::vector<std::uint32_t>> clients_, stacking_;
    std::uint32_t stackingPending_ = 0;
    std::map<xcb_window_t, Window> windows_;
};

} // namespace platform::x11
