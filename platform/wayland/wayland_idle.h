#pragma once

#include "platform/shared/beat_check.h"

#include <functional>

struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace platform::wayland {

// The compositor's idle time as its idle notifications tell it (ext-idle-notify, or KWin's and
// older wlroots' idle), which say only when the seat has been idle a while and when input ends
// that. So input since a mark is known only where the seat was idle at the mark.
class WaylandIdleWatch : public IdleWatch {
public:
    // One of the two notifiers, whose owner this becomes, on a seat it does not own; sync reads
    // every event the compositor has sent.
    WaylandIdleWatch(ext_idle_notifier_v1 *notifier, org_kde_kwin_idle *kde, wl_seat *seat,
                     std::function<void()> sync);
    ~WaylandIdleWatch() override;
    WaylandIdleWatch(const WaylandIdleWatch &) = delete;
    WaylandIdleWatch &operator=(const WaylandIdleWatch &) = delete;

    void mark() override;
    void inputSinceMark(std::function<void(std::optional<bool>)> answer) override;

private:
    static void idled(void *data);
    static void resumed(void *data);

    ext_idle_notifier_v1 *notifier_;
    org_kde_kwin_idle *kde_;
    ext_idle_notification_v1 *notification_ = nullptr;
    org_kde_kwin_idle_timeout *timeout_ = nullptr;
    std::function<void()> sync_;
    bool idle_ = false;
    bool idleAtMark_ = false;
    bool resumedSinceMark_ = false;
};

} // namespace platform::wayland
