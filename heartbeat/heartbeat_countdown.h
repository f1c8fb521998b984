#pragma once

#include "platform/interval_timer.h"
#include "ui/colour_patch.h"

#include <QLineEdit>

// The "Auto-Beat" countdown: 00:05:01 down to 00:00:00, one second a tick; at 00:00:00 it
// restarts, turns the panel cyan and arms the Num Lock double tap.
class HeartbeatCountdown {
public:
    HeartbeatCountdown(IntervalTimer &HEARTBEAT_TIMER, QLineEdit &HEARTBEAT_COUNTDOWN_TEXTBOX,
                       ColourPatch &ZARN_BACKGROUND_LABEL, IntervalTimer &NUMLOCK_TIMER_1);

    void setUp();
    void tick();

    // Days, as a time value: one second is 1/86400.
    double HEARTBEAT_COUNTDOWN_TIME = 0;

    static double timeValue(const QString &hhmmss);
    static QString formatted(double timeValue);

private:
    IntervalTimer &timer_;
    QLineEdit &box_;
    ColourPatch &panel_;
    IntervalTimer &numLockTimer1_;
};
