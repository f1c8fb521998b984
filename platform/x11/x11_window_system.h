#pragma once

#include "platform/platform.h"
#include "platform/x11/x11_connection.h"

#include <QAbstractNativeEventFilter>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace platform::x11 {

// Tool windows under an EWMH window manager, or with no manager at all.
class X11WindowSystem : public WindowSystem, private QAbstractNativeEventFilter {
public:
    X11WindowSystem();
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem &) = delete;
    X11WindowSystem &operator=(const X11WindowSystem &) = delete;

    void prepareToolWindow(QWidget &window) override;
    std::optional<QMargins> frameExtents(QWidget &window) override;
    // Asked of the server, as the manager may have moved the window since the toolkit last
    // heard.
    std::optional<QRect> clientGeometry(QWidget &window) override;
    // Told from the toolkit's connection as the event comes in: the window's MapNotify, and
    // each PropertyNotify of its _NET_FRAME_EXTENTS.
    void watchManager(QWidget &window, std::function<void(Managed)> told) override;
    // X11 keeps coordinates in 16 bits.
    int placementLimit() override { return 32767; }
    // Filled on the toolkit's connection, so they follow what it has drawn, and sent with the
    // toolkit's next flush.
    bool fill(QWidget &window, std::span<const Fill> fills) override;

private:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override;
    bool managerRunning();
    // Whether the manager has the window maximised or full screen.
    bool filling(xcb_window_t window);
    // Whether the default visual's pixel is the colour's 24-bit RGB, as in the toolkit's image.
    bool plainRgb() const;
    std::optional<bool> plainRgb_;

    // A context for each colour the window is filled with (the sweep's two), so a fill is one
    // request and not a change of colour before it.
    struct Context {
        std::uint32_t pixel;
        xcb_gcontext_t gc;
    };
    static constexpr std::size_t contextCount = 4;
    xcb_gcontext_t context(xcb_window_t window, std::uint32_t pixel);
    void freeContexts();
    std::vector<Context> contexts_;
    xcb_window_t contextWindow_ = 0; // the window they were made for, asked afresh each time

    X11Connection x_;
    std::set<xcb_window_t> asked_; // windows whose frame the manager was asked for
    std::map<QWidget *, std::function<void(Managed)>> watched_;
};

} // namespace platform::x11
