#pragma once

#include <QString>
#include <functional>

// A window's interval timer: it fires every interval while enabled, an interval of 0 never
// fires, and enabling a disabled timer (or setting the interval) starts a fresh interval.
// Backends only schedule; the model lives here.
class IntervalTimer {
public:
    IntervalTimer(QString name, bool enabled) : name_(std::move(name)), enabled_(enabled) {}
    virtual ~IntervalTimer() = default;
    IntervalTimer(const IntervalTimer &) = delete;
    IntervalTimer &operator=(const IntervalTimer &) = delete;

    const QString &name() const { return name_; }
    bool enabled() const { return enabled_; }
    int interval() const { return interval_; }
    bool running() const { return enabled_ && interval_ > 0; }

    void setEnabled(bool on) {
        const bool changed = on != enabled_;
        enabled_ = on;
        written(QStringLiteral("Enabled"));
        if (changed)
            reschedule();
    }
    void setInterval(int milliseconds) {
        interval_ = milliseconds;
        written(QStringLiteral("Interval"));
        reschedule();
    }
    void onTimer(std::function<void()> handler) { handler_ = std::move(handler); }

    // Once an error has escaped, no timer fires again while the program ends, though a message
    // box still runs the event loop.
    static void haltAll() { halted_ = true; }
    static bool halted() { return halted_; }
    // For a test that starts the program again in the same process.
    static void resumeAll() { halted_ = false; }

protected:
    // Stops any pending interval and, when running(), starts a fresh one.
    virtual void reschedule() = 0;
    // Hook for recording backends.
    virtual void written(const QString &) {}
    void fire() {
        if (running() && handler_ && !halted_)
            handler_();
    }

private:
    static inline bool halted_ = false;
    QString name_;
    bool enabled_;
    int interval_ = 0;
    std::function<void()> handler_;
};
