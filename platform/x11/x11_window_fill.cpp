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
    if (id != gcWindow_) {
        if (gc_)
            xcb_free_gc(x_.get(), gc_);
        gc_ = xcb_generate_id(x_.get());
        const std::uint32_t noExposures = 0;
        xcb_create_gc(x_.get(), gc_, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        gcWindow_ = id;
    }
    std::uint32_t foreground = 0;
    bool set = false;
    for (std::size_t i = 0; i < fills.size(); ++i) {
        const std::uint32_t pixel = fills[i].colour & 0xffffff;
        if (!set || pixel != foreground) {
            foreground = pixel;
            set = true;
            xcb_change_gc(x_.get(), gc_, XCB_GC_FOREGROUND, &foreground);
        }
        const QRect &r = fills[i].area;
        const xcb_rectangle_t rect{std::int16_t(r.x()), std::int16_t(r.y()),
                                   std::uint16_t(r.width()), std::uint16_t(r.height())};
        xcb_poly_fill_rectangle(x_.get(), id, gc_, 1, &rect);
    }
    // No flush of our own: the toolkit flushes its connection each time its loop has handled
    // what came in, before it waits again.
    return true;
}

} // namespace platform::x11
