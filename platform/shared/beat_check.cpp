#include "platform/shared/beat_check.h"

#include <utility>

namespace platform {

void IdleTimeWatch::inputSinceMark(std::function<void(std::optional<bool>)> answer) {
    readIdleTime([this, answer = std::move(answer)](std::optional<std::chrono::milliseconds> idle) {
        // Measured when the answer is here, which is after the desktop measured its idle time.
        // The desktop counts whole milliseconds on a clock of its own, so a tap it saw just
        // after the mark can read a millisecond or so longer than the time since; input a few
        // milliseconds before the mark, which only a user at work makes, counts as seen too.
        constexpr auto resolution = std::chrono::milliseconds(10);
        if (idle)
            answer(*idle < Clock::now() - mark_ + resolution);
        else
            answer(std::nullopt);
    });
}

void CheckedDesktop::tapNumLock() {
    if (pairing_.begins()) {
        marked_ = watch_ && path_.reachesIdleTime();
        if (marked_)
            watch_->mark();
    } else if (std::exchange(marked_, false)) {
        watch_->inputSinceMark([this](std::optional<bool> seen) { answered(seen); });
    }
    desktop_.tapNumLock();
}

void CheckedDesktop::answered(std::optional<bool> seen) {
    if (!seen || *seen == !unseen_)
        return;
    unseen_ = !*seen;
    if (*seen) {
        limit({}, QStringLiteral("The desktop sees the Num Lock taps again."));
        return;
    }
    const QString why = path_.whyUnseen();
    limit(QStringLiteral("The desktop did not see the last Num Lock taps%1: its idle time went on, "
                         "and the session can go idle.")
              .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
    path_.unseen();
}

} // namespace platform
