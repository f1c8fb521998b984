/*
 * Wraps an XCB connection, either borrowed from the toolkit or opened here, and finds its root
 * window once at construction. Property reads and atom lookups wait for the server's reply and
 * turn a failure into an empty result, while sendToRoot() only sends. Atoms are cached per object,
 * so supports() usually costs one round trip for the property.
 */
#include "platform/x11/x11_connection.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace platform::x11 {
namespace {

const QNativeInterface::QX11Application &toolkitX11() {
    // There is no application object before the toolkit starts, and no X11 interface when it runs
    // on another platform; both end in the same error.
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display())
        throw std::runtime_error("The program is not running on an X11 display.");
    return *x11;
}

} // namespace

Display *toolkitDisplay() {
    return toolkitX11().display();
}

X11Connection::X11Connection() : connection_(toolkitX11().connection()) {
    // The root of the first screen the server lists.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11Connection::X11Connection(const char *display)
    : connection_(xcb_connect(display, nullptr)), own_(true) {
    // xcb_connect returns an object even on failure, and it must still be disconnected. That
    // happens here because the destructor does not run when a constructor throws.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error(std::string("The X server did not accept a connection to ") +
                                 display + ".");
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11Connection::~X11Connection() {
    if (own_)
        xcb_disconnect(connection_);
}

xcb_atom_t X11Connection::atom(const char *name) const {
    const auto known = atoms_.find(name);
    if (known != atoms_.end())
        return known->second;
    const auto r = reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    // A failure is not cached, so the next call asks the server again.
    if (!r)
        return XCB_ATOM_NONE;
    return atoms_[name] = r->atom;
}

std::vector<std::uint32_t> X11Connection::property32(xcb_window_t window, xcb_atom_t property,
                                                     xcb_atom_t type) const {
    // The length is in 32-bit units: at most 1024 items are read, and the rest of a longer
    // property is left out.
    return property32(xcb_get_property(connection_, 0, window, property, type, 0, 1024), type);
}

std::vector<std::uint32_t> X11Connection::property32(xcb_get_property_cookie_t cookie,
                                                     xcb_atom_t type) const {
    xcb_generic_error_t *error = nullptr;
    const auto r = reply(xcb_get_property_reply(connection_, cookie, &error));
    std::free(error);
    // A missing property comes back as a reply with format 0, and a failed request as no reply at
    // all.
    if (!r || r->format != 32 || r->type != type)
        return {};
    const auto *data = static_cast<const std::uint32_t *>(xcb_get_property_value(r.get()));
    // The value length is in bytes, so 12 bytes make 3 items. They are copied because the reply is
    // freed on return.
    return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(r.get()) / 4);
}

bool X11Connection::supports(const char *name) const {
    const auto supported = property32(root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::find(supported.begin(), supported.end(), atom(name)) != supported.end();
}

std::uint32_t X11Connection::sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t d0,
                                        std::uint32_t d1, std::uint32_t d2,
                                        std::uint32_t d3) const {
    // Zeroed first, so the fifth data item, which is not set below, goes out as 0.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    event.data.data32[3] = d3;
    const auto cookie =
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    // No reply is awaited, so without the flush the message could stay in the output buffer.
    xcb_flush(connection_);
    return cookie.sequence;
}

} // namespace platform::x11
