#include "platform/x11/x11_window_system.h"

#include <QWidget>

namespace platform::x11 {

bool X11WindowSystem::plainRgb() const {
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x_.get())).data;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem;
         xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
             xcb_visualtype_next(&visual)) {
            const xcb_visualtype_t &v = *visual.data;
            if (v.visual_id != screen->root_visual)
                continue;
            if (v._class != XCB_VISUAL_CLASS_TRUE_COLOR || v.red_mask != 0xff0000 ||
                v.green_mask != 0x00ff00 || v.blue_mask != 0x0000ff)
                return false;
            return true;
        }
    }
    return false;
}

bool X11WindowSystem::fill(QWidget &window, std::span<const Fill> fills) {
    // The toolkit draws a window of another visual (one with alpha, say) in another format.
    if (window.testAttribute(Qt::WA_TranslucentBackground) || fills.empty())
        return false;
    if (!plainRgb_)
        plainRgb_ = plainRgb();
    if (!*plainRgb_)
        return false;
    const auto id = xcb_window_t(window.winId());
    for (const Fill &fill : fills) {
        const QRect &r = fill.area;
        const xcb_rectangle_t rect{std::int16_t(r.x()), std::int16_t(r.y()),
                                   std::uint16_t(r.width()), std::uint16_t(r.height())};
        xcb_poly_fill_rectangle(x_.get(), id, context(id, fill.colour & 0xffffff), 1, &rect);
    }
    // No flush of our own: the toolkit flushes its connection each time its loop has handled
    // what came in, before it waits again.
    return true;
}

xcb_gcontext_t X11WindowSystem::context(xcb_window_t window, std::uint32_t pixel) {
    if (window != contextWindow_) {
        freeContexts();
        contextWindow_ = window;
    }
    for (const Context &c : contexts_)
        if (c.pixel == pixel)
            return c.gc;
    if (contexts_.size() == contextCount) {
        // More colours than the sweep has: the oldest context takes the new one.
        Context c = contexts_.front();
        contexts_.erase(contexts_.begin());
        c.pixel = pixel;
        xcb_change_gc(x_.get(), c.gc, XCB_GC_FOREGROUND, &pixel);
        contexts_.push_back(c);
        return c.gc;
    }
    const xcb_gcontext_t gc = xcb_generate_id(x_.get());
    const std::uint32_t values[] = {pixel, 0}; // the foreground; no exposures
    xcb_create_gc(x_.get(), gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    contexts_.push_back({pixel, gc});
    return gc;
}

void X11WindowSystem::freeContexts() {
    for (const Context &c : contexts_)
        xcb_free_gc(x_.get(), c.gc);
    contexts_.clear();
}

} // namespace platform::x11
