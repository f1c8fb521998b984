/*
 * Turns a compositor's idle and resumed events into an answer to whether input came after a mark.
 * The events only set flags, and sync_ is what brings them in, so mark() and inputSinceMark() both
 * sync before they read the flags.
 */
#include "platform/wayland/wayland_idle.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace platform::wayland {
namespace {

// Long enough that a user typing crosses it rarely (each crossing is two events), short enough
// that most beats find the seat idle.
constexpr std::uint32_t idleAfterMs = 2000;

} // namespace

WaylandIdleWatch::WaylandIdleWatch(ext_idle_notifier_v1 *notifier, org_kde_kwin_idle *kde,
                                   wl_seat *seat, std::function<void()> sync)
    : notifier_(notifier), kde_(kde), sync_(std::move(sync)) {
    // The listeners are static because libwayland keeps the pointer, not a copy. With no
    // notifier_, kde_ is used unchecked and must not be null.
    if (notifier_) {
        static constexpr ext_idle_notification_v1_listener listener{
            [](void *data, ext_idle_notification_v1 *) { idled(data); },
            [](void *data, ext_idle_notification_v1 *) { resumed(data); }};
        notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, idleAfterMs, seat);
        ext_idle_notification_v1_add_listener(notification_, &listener, this);
    } else {
        static constexpr org_kde_kwin_idle_timeout_listener listener{
            [](void *data, org_kde_kwin_idle_timeout *) { idled(data); },
            [](void *data, org_kde_kwin_idle_timeout *) { resumed(data); }};
        timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_, seat, idleAfterMs);
        org_kde_kwin_idle_timeout_add_listener(timeout_, &listener, this);
    }
}

WaylandIdleWatch::~WaylandIdleWatch() {
    if (notification_)
        ext_idle_notification_v1_destroy(notification_);
    if (notifier_)
        ext_idle_notifier_v1_destroy(notifier_);
    if (timeout_)
        org_kde_kwin_idle_timeout_release(timeout_);
    if (kde_)
        org_kde_kwin_idle_destroy(kde_);
}

void WaylandIdleWatch::idled(void *data) {
    static_cast<WaylandIdleWatch *>(data)->idle_ = true;
}

void WaylandIdleWatch::resumed(void *data) {
    auto *self = static_cast<WaylandIdleWatch *>(data);
    self->idle_ = false;
    // Not cleared when the seat goes idle again: after mark, resumed, idled, the answer is still
    // true.
    self->resumedSinceMark_ = true;
}

void WaylandIdleWatch::mark() {
    // A resumed event already waiting belongs before the mark; cleared before the sync, the flag
    // would count it as later input.
    sync_();
    idleAtMark_ = idle_;
    resumedSinceMark_ = false;
}

void WaylandIdleWatch::inputSinceMark(std::function<void(std::optional<bool>)> answer) {
    sync_();
    // Further input on a busy seat sends no event. With input 1 second before the mark, the 2000
    // ms have not passed, so the answer is unknown.
    if (!idleAtMark_)
        return answer(std::nullopt);
    answer(resumedSinceMark_);
}

} // namespace platform::wayland
