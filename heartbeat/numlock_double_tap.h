#pragma once

#include "platform/interval_timer.h"
#include "platform/platform.h"
#include "ui/colour_patch.h"

// Two Num Lock taps 750 ms apart, so the system sees keyboard input and Num Lock ends as it
// began; the panel turns green at the first and black at the second.
class NumLockDoubleTap {
public:
    NumLockDoubleTap(IntervalTimer &NUMLOCK_TIMER_1, IntervalTimer &NUMLOCK_TIMER_2,
                     ColourPatch &ZARN_BACKGROUND_LABEL, platform::ScriptingShellFactory &shell);

    void setUp();
    void firstTap();
    void secondTap();
    // At unload: a window closed between the taps must not leave Num Lock flipped.
    void finishPending();

private:
    IntervalTimer &timer1_;
    IntervalTimer &timer2_;
    ColourPatch &panel_;
    platform::ScriptingShellFactory &shell_;
};
