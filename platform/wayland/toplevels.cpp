/*
 * Keeps a table of the compositor's open windows for either of two window-listing protocols, so
 * that the base class can tell which one is activated. Both classes register static callbacks with
 * the object itself as user data: a window's arrival adds an entry keyed by its proxy, state
 * events update the entry, and the window's end destroys the proxy and erases the entry. The
 * callbacks run while the connection's events are dispatched, so an answer is as fresh as the last
 * dispatch.
 */
#include "platform/wayland/toplevels.h"

#include "plasma-window-management-client-protocol.h"
#include "platform/wayland/wayland_support.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <wayland-client.h>

namespace platform::wayland {
namespace {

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
        // The listener goes on within the event that brings the handle: libwayland drops events
        // for a proxy that has none, and the first state would be lost.
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, self);
        self->add(handle);
    }
    static void state(void *data, zwlr_foreign_toplevel_handle_v1 *handle, wl_array *states) {
        const auto *begin = static_cast<const std::uint32_t *>(states->data);
        // The array's size is in bytes: 8 bytes hold two states, so end is begin + 2. An empty
        // array finds nothing, which marks the window as not activated.
        const auto *end = begin + states->size / sizeof *begin;
        static_cast<ForeignToplevels *>(data)->windows_[handle].pending =
            std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
    }
    static void done(void *data, zwlr_foreign_toplevel_handle_v1 *handle) {
        Window &window = static_cast<ForeignToplevels *>(data)->windows_[handle];
        // The state reaches activated() only here, so a group of changes still under way does not
        // show.
        window.active = window.pending;
    }
    static void closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle) {
        static_cast<ForeignToplevels *>(data)->forget(zwlr_foreign_toplevel_handle_v1_destroy,
                                                      handle);
    }

    static constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{added, ignored};
    // The slots follow the protocol's event order, and libwayland aborts on an event whose slot is
    // null, so the unused ones are filled too.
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
        // KWin announces a bare id; the window object has to be requested, and its state comes
        // only once that request has been flushed and answered.
        auto *window = org_kde_plasma_window_management_get_window(management, id);
        org_kde_plasma_window_add_listener(window, &windowListener, data);
        static_cast<PlasmaWindows *>(data)->add(window);
    }
    static void stateChanged(void *data, org_kde_plasma_window *window, std::uint32_t flags) {
        // The flags come whole in one event, so active is set directly and pending stays unused.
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

std::unique_ptr<Toplevels> foreignToplevels(zwlr_foreign_toplevel_manager_v1 *manager) {
    return std::make_unique<ForeignToplevels>(manager);
}

std::unique_ptr<Toplevels> plasmaWindows(org_kde_plasma_window_management *management) {
    return std::make_unique<PlasmaWindows>(management);
}

} // namespace platform::wayland
