#pragma once

#include <cstdint>
#include <map>
#include <memory>

struct zwlr_foreign_toplevel_manager_v1;
struct org_kde_plasma_window_management;

namespace platform::wayland {

// The compositor's toplevel windows, of every client, each with a number of its own while the
// connection lasts, and which one is activated.
class Toplevels {
public:
    virtual ~Toplevels() = default;
    // The activated toplevel's number, or 0.
    std::uint32_t activated() const {
        for (const auto &[proxy, window] : windows_)
            if (window.active)
                return window.number;
        return 0;
    }

protected:
    struct Window {
        std::uint32_t number;
        bool active = false;
        bool pending = false; // until the compositor's group of changes is done
    };
    Window &add(void *proxy) { return windows_[proxy] = {next_++}; }
    template <typename T> void forget(void (*destroy)(T *), T *window) {
        destroy(window);
        windows_.erase(window);
    }
    template <typename T> void forgetAll(void (*destroy)(T *)) {
        for (const auto &[proxy, window] : windows_)
            destroy(static_cast<T *>(proxy));
        windows_.clear();
    }
    std::map<void *, Window> windows_;

private:
    std::uint32_t next_ = 1;
};

// wlroots compositors: a toplevel's state comes in groups that done ends.
std::unique_ptr<Toplevels> foreignToplevels(zwlr_foreign_toplevel_manager_v1 *manager);
// KWin: every window's state flags, of which one is "active".
std::unique_ptr<Toplevels> plasmaWindows(org_kde_plasma_window_management *management);

} // namespace platform::wayland
