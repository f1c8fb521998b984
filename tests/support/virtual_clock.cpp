/*
 * Runs interval timers on simulated milliseconds. A timer lists itself with its clock while it
 * lives and carries a due time and a sequence number; advance() keeps choosing the earliest, moves
 * the time to it and fires it. The clock must outlive its timers, which hold a reference to it.
 */
#include "support/virtual_clock.h"

#include <algorithm>

class VirtualTimer final : public IntervalTimer {
public:
    VirtualTimer(VirtualClock &clock, const QString &name, bool enabled)
        : IntervalTimer(name, enabled), clock_(clock) {
        clock_.timers_.push_back(this);
    }
    ~VirtualTimer() override { std::erase(clock_.timers_, this); }

    qint64 due = -1;
    quint64 order = 0;

    void fireNow() {
        clock_.firings_.push_back({name(), clock_.now_});
        due = clock_.now_ + interval(); // repeats until its handler says otherwise
        order = clock_.sequence_++;
        fire();
    }

protected:
    void reschedule() override {
        due = running() ? clock_.now_ + interval() : -1;
        order = clock_.sequence_++;
    }
    void written(const QString &property) override {
        if (clock_.journal_)
            clock_.journal_->add(QStringLiteral("%1.%2=%3")
                                     .arg(name(), property,
                                          property == QLatin1String("Enabled")
                                              ? QString::fromLatin1(enabled() ? "true" : "false")
                                              : QString::number(interval())));
    }

private:
    VirtualClock &clock_;
};

std::unique_ptr<IntervalTimer> VirtualClock::createTimer(const QString &name, bool enabled) {
    return std::make_unique<VirtualTimer>(*this, name, enabled);
}

void VirtualClock::advance(qint64 ms) {
    const qint64 until = now_ + ms;
    for (;;) {
        VirtualTimer *next = nullptr;
        // Equal due times go to the timer armed first, by order; the search restarts after each
        // firing, since handlers may rearm or destroy timers.
        for (VirtualTimer *t : timers_)
            if (t->due >= 0 && t->due <= until &&
                (!next || std::pair(t->due, t->order) < std::pair(next->due, next->order)))
                next = t;
        if (!next)
            break;
        // After stall() a due time may lie behind now_; max keeps time from running backwards.
        now_ = std::max(now_, next->due);
        next->fireNow();
    }
    now_ = until;
}
