#pragma once

// Whether the desktop saw a beat: its own idle time, read around each double tap.

#include "platform/platform.h"
#include "platform/shared/tap_pairing.h"

#include <chrono>
#include <functional>
#include <optional>

namespace platform {

// The desktop's idle time as the desktop itself keeps it.
class IdleWatch {
public:
    virtual ~IdleWatch() = default;
    // Remembers the moment, just before a tap is sent.
    virtual void mark() = 0;
    // Whether the desktop has seen input since the mark: given to answer, at once or later;
    // nothing when it cannot tell (as when the user was typing at the mark).
    virtual void inputSinceMark(std::function<void(std::optional<bool>)> answer) = 0;
};

// An exact idle time read afresh, as X11's counter and mutter's idle monitor give it: input came
// since the mark when the desktop has been idle for less time than has passed since.
class IdleTimeWatch : public IdleWatch {
public:
    void mark() override { mark_ = Clock::now(); }
    void inputSinceMark(std::function<void(std::optional<bool>)> answer) override;

protected:
    using Clock = std::chrono::steady_clock;
    // The idle time, given to answer at once or later; nothing when it cannot be read.
    virtual void
    readIdleTime(std::function<void(std::optional<std::chrono::milliseconds>)> answer) = 0;

private:
    Clock::time_point mark_;
};

// What a desktop tells the check about the way its taps go.
class TapPath {
public:
    virtual ~TapPath() = default;
    // Whether the taps now go where the desktop keeps its idle time (not when they reach only
    // Xwayland's programs, or when no key can carry them and nothing is sent).
    virtual bool reachesIdleTime() { return true; }
    // Why a beat might not have been seen, where the desktop knows; empty when it does not.
    virtual QString whyUnseen() { return {}; }
    // Once, at the first beat not seen since the last seen one: the desktop may try again.
    virtual void unseen() {}
};

// The desktop's taps, each double tap checked against its idle time: a beat the desktop did not
// see is its limitation, which ends once a later one is seen. The checked desktop's own
// limitation is not this one's.
class CheckedDesktop : public Desktop {
public:
    // Without a watch the taps go unchecked.
    CheckedDesktop(Desktop &desktop, TapPath &path, IdleWatch *watch)
        : desktop_(desktop), path_(path), watch_(watch) {}

    WindowId foregroundWindow() override { return desktop_.foregroundWindow(); }
    WindowId windowOf(QWidget &window) override { return desktop_.windowOf(window); }
    bool setTopmost(WindowId window, bool topmost) override {
        return desktop_.setTopmost(window, topmost);
    }
    // The first tap of a pair is marked before it goes; at the second, the first has had its
    // time to arrive.
    void tapNumLock() override;

private:
    void answered(std::optional<bool> seen);

    Desktop &desktop_;
    TapPath &path_;
    IdleWatch *watch_;
    TapPairing pairing_;
    bool marked_ = false;
    bool unseen_ = false;
};

} // namespace platform
