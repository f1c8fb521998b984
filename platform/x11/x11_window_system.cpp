#include "platform/x11/x11_window_system.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <algorithm>

namespace platform::x11 {

X11WindowSystem::X11WindowSystem() {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11WindowSystem::~X11WindowSystem() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    // The fills' contexts live on the toolkit's connection, which outlives us.
    freeContexts();
}

void X11WindowSystem::prepareToolWindow(QWidget &window) {
    // The toolkit sets no skip-taskbar state on tool windows; written before the first map it
    // is merged with the states the toolkit adds itself.
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t state = x_.atom("_NET_WM_STATE");
    const xcb_atom_t skip = x_.atom("_NET_WM_STATE_SKIP_TASKBAR");
    auto atoms = x_.property32(id, state, XCB_ATOM_ATOM);
    if (std::find(atoms.begin(), atoms.end(), skip) != atoms.end())
        return;
    atoms.push_back(skip);
    xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());
    xcb_flush(x_.get());
}

std::optional<QMargins> X11WindowSystem::frameExtents(QWidget &window) {
    if (xcb_connection_has_error(x_.get()))
        return std::nullopt; // the display has gone: nothing is known of its manager now
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t extents = x_.atom("_NET_FRAME_EXTENTS");
    auto frame = x_.property32(id, extents, XCB_ATOM_CARDINAL);
    if (frame.size() != 4 && !managerRunning())
        return QMargins(); // nobody draws a frame
    if (frame.size() != 4) {
        // Ask the manager what frame it will give, before the window is mapped; it answers
        // within milliseconds when it supports the request at all.
        // Asked once per window: a manager that never answers costs one wait, not one a
        // measure.
        if (asked_.insert(id).second && x_.supports("_NET_REQUEST_FRAME_EXTENTS")) {
            x_.sendToRoot(id, x_.atom("_NET_REQUEST_FRAME_EXTENTS"), 0, 0);
            QElapsedTimer waited;
            waited.start();
            while ((frame = x_.property32(id, extents, XCB_ATOM_CARDINAL)).size() != 4 &&
                   waited.elapsed() < 200)
                QThread::usleep(500);
        }
    }
    if (frame.size() != 4)
        return std::nullopt;
    // _NET_FRAME_EXTENTS is left, right, top, bottom.
    return QMargins(int(frame[0]), int(frame[2]), int(frame[1]), int(frame[3]));
}

std::optional<QRect> X11WindowSystem::clientGeometry(QWidget &window) {
    const auto id = xcb_window_t(window.internalWinId());
    if (!id || !window.isVisible())
        return std::nullopt;
    const auto geometryCookie = xcb_get_geometry(x_.get(), id);
    const auto onRootCookie = xcb_translate_coordinates(x_.get(), id, x_.root(), 0, 0);
    // Errors freed here, never left to the toolkit: the window can go at any moment.
    xcb_generic_error_t *error = nullptr;
    const auto geometry = reply(xcb_get_geometry_reply(x_.get(), geometryCookie, &error));
    std::free(error);
    error = nullptr;
    const auto onRoot = reply(xcb_translate_coordinates_reply(x_.get(), onRootCookie, &error));
    std::free(error);
    if (!geometry || !onRoot)
        return std::nullopt;
    return QRect(onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height);
}

void X11WindowSystem::watchManager(QWidget &window, std::function<void(Managed)> told) {
    if (told)
        watched_[&window] = std::move(told);
    else
        watched_.erase(&window);
}

bool X11WindowSystem::nativeEventFilter(const QByteArray &type, void *message, qintptr *) {
    if (watched_.empty() || type != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    xcb_window_t id = 0;
    Managed what = Managed::mapped;
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        id = reinterpret_cast<const xcb_map_notify_event_t *>(event)->window;
    } else if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        // A maximised or full-screen window's frame is the state's, not the one it keeps.
        if (property->atom == x_.atom("_NET_FRAME_EXTENTS") && !filling(property->window)) {
            id = property->window;
            what = Managed::framed;
        }
    }
    if (!id)
        return false;
    // Told at once, so the window's place is the one it had at the event, before the toolkit
    // takes in what came after it (a move the user made the moment it appeared).
    for (auto &[window, told] : watched_)
        if (window->internalWinId() == id)
            told(what);
    return false;
}

bool X11WindowSystem::filling(xcb_window_t window) {
    const auto states = x_.property32(window, x_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    return std::any_of(states.begin(), states.end(), [this](std::uint32_t state) {
        return state == x_.atom("_NET_WM_STATE_MAXIMIZED_VERT") ||
               state == x_.atom("_NET_WM_STATE_MAXIMIZED_HORZ") ||
               state == x_.atom("_NET_WM_STATE_FULLSCREEN");
    });
}

bool X11WindowSystem::managerRunning() {
    // A running EWMH manager names its check window on the root, and the window names itself;
    // a manager that has gone leaves the root's property naming a window that is gone too.
    const xcb_atom_t check = x_.atom("_NET_SUPPORTING_WM_CHECK");
    const auto named = x_.property32(x_.root(), check, XCB_ATOM_WINDOW);
    return named.size() == 1 && x_.property32(named[0], check, XCB_ATOM_WINDOW) == named;
}

} // namespace platform::x11
