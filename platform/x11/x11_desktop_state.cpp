#include "platform/x11/x11_desktop_state.h"

#include <algorithm>

namespace platform::x11 {
namespace {

constexpr std::uint32_t remove = 0, add = 1; // _NET_WM_STATE actions
constexpr std::uint32_t fromPager = 2;       // source indication: on the user's behalf

bool contains(const std::vector<std::uint32_t> &list, xcb_window_t window) {
    return std::find(list.begin(), list.end(), window) != list.end();
}

// Whether an event came after the request of that sequence number was handled.
bool answers(const xcb_generic_event_t &event, std::uint32_t request) {
    return request && std::int32_t(event.full_sequence - request) >= 0;
}

} // namespace

X11DesktopState::X11DesktopState(const char *display)
    : x_(display), active_(x_.atom("_NET_ACTIVE_WINDOW")), clientList_(x_.atom("_NET_CLIENT_LIST")),
      stackingList_(x_.atom("_NET_CLIENT_LIST_STACKING")), state_(x_.atom("_NET_WM_STATE")),
      above_(x_.atom("_NET_WM_STATE_ABOVE")), restack_(x_.atom("_NET_RESTACK_WINDOW")) {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_.get(), x_.root(), XCB_CW_EVENT_MASK, &mask);
    // Nothing watches the socket: the events wait there until the next question takes them,
    // so a window retitled a hundred times a second costs no wake-up between ticks.
    xcb_flush(x_.get());
}

void X11DesktopState::takeEvents() {
    while (const auto event = reply(xcb_poll_for_event(x_.get())))
        take(*event);
}

void X11DesktopState::take(const xcb_generic_event_t &event) {
    switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto &e = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (e.window == x_.root()) {
            if (e.atom == active_)
                activeWindow_.reset();
            else if (e.atom == clientList_)
                clients_.reset();
            else if (e.atom == stackingList_) {
                stacking_.reset();
                if (answers(event, stackingPending_))
                    stackingPending_ = 0;
            }
        } else if (const auto w = windows_.find(e.window);
                   w != windows_.end() && e.atom == state_) {
            w->second.above.reset();
            if (answers(event, w->second.pending))
                w->second.pending = 0;
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        windows_.erase(reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window);
        break;
    case XCB_UNMAP_NOTIFY: // it may be withdrawn: asked afresh when it is named again
        windows_.erase(reinterpret_cast<const xcb_unmap_notify_event_t &>(event).window);
        break;
    default: // errors of our own unchecked requests among them: nobody else sees them
        break;
    }
}

void X11DesktopState::watch(const std::vector<xcb_window_t> &windows) {
    struct Asked {
        xcb_window_t window;
        std::optional<xcb_void_cookie_t> subscribed;
        xcb_get_property_cookie_t state;
    };
    std::vector<Asked> asked;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (const xcb_window_t w : windows) {
        const auto known = windows_.find(w);
        if (known != windows_.end() && known->second.above)
            continue;
        Asked a{w, std::nullopt, {}};
        // Subscribed before the state is read: a change after the read comes as an event.
        if (known == windows_.end())
            a.subscribed =
                xcb_change_window_attributes_checked(x_.get(), w, XCB_CW_EVENT_MASK, &mask);
        a.state = xcb_get_property(x_.get(), 0, w, state_, XCB_ATOM_ATOM, 0, 1024);
        asked.push_back(a);
    }
    for (const Asked &a : asked) {
        const auto state = x_.property32(a.state, XCB_ATOM_ATOM);
        // The state's reply has come, so the subscription's verdict is in without a wait.
        if (a.subscribed) {
            if (const auto error = reply(xcb_request_check(x_.get(), *a.subscribed)))
                continue;
        }
        windows_[a.window].above = contains(state, above_);
    }
}

const std::vector<std::uint32_t> &X11DesktopState::clients() {
    if (!clients_)
        clients_ = x_.property32(x_.root(), clientList_, XCB_ATOM_WINDOW);
    return *clients_;
}

const std::vector<std::uint32_t> &X11DesktopState::stacking() {
    if (!stacking_)
        stacking_ = x_.property32(x_.root(), stackingList_, XCB_ATOM_WINDOW);
    return *stacking_;
}

xcb_window_t X11DesktopState::activeWindow() {
    takeEvents();
    if (!activeWindow_) {
        const auto active = x_.property32(x_.root(), active_, XCB_ATOM_WINDOW);
        activeWindow_ = active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active.front();
    }
    // The manager can leave the property naming a window that has since gone.
    return isLiveClient(*activeWindow_) ? *activeWindow_ : xcb_window_t(XCB_WINDOW_NONE);
}

bool X11DesktopState::isLiveClient(xcb_window_t window) {
    if (window == XCB_WINDOW_NONE || !contains(clients(), window))
        return false;
    watch({window});
    return windows_.count(window) != 0;
}

bool X11DesktopState::topOfBand(xcb_window_t window) {
    const auto &order = stacking();
    const auto at = std::find(order.begin(), order.end(), window);
    if (at == order.end())
        return false;
    const std::vector<xcb_window_t> over(at + 1, order.end());
    watch(over);
    return std::none_of(over.begin(), over.end(), [&](xcb_window_t w) {
        const auto known = windows_.find(w);
        return known != windows_.end() && known->second.above.value_or(true);
    });
}

bool X11DesktopState::setAbove(xcb_window_t window, bool above) {
    takeEvents();
    if (!isLiveClient(window))
        return false;
    Window &w = windows_[window];
    // A request not seen answered yet may still change the state: only a known state holds.
    const bool holds = !w.pending && w.above == above;
    if (!holds)
        w.pending = x_.sendToRoot(window, state_, above ? add : remove, above_, 0, fromPager);
    // Into the band means to its top.
    if (above && (!holds || stackingPending_ || !topOfBand(window)))
        stackingPending_ =
            x_.sendToRoot(window, restack_, fromPager, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE);
    return true;
}

} // namespace platform::x11
