/*
 * Runs the double tap as two steps chained by timers: the first tap enables timer2_ and disables
 * timer1_, and the second disables timer2_, so one arming of timer1_ gives one pair. The enabled
 * state of timer2_ is also the record that a second tap is still owed.
 */
#include "heartbeat/numlock_double_tap.h"

namespace {
const QString numLock = QStringLiteral("{NUMLOCK}");
}

NumLockDoubleTap::NumLockDoubleTap(IntervalTimer &NUMLOCK_TIMER_1, IntervalTimer &NUMLOCK_TIMER_2,
                                   ColourPatch &ZARN_BACKGROUND_LABEL,
                                   platform::ScriptingShellFactory &shell)
    : timer1_(NUMLOCK_TIMER_1), timer2_(NUMLOCK_TIMER_2), panel_(ZARN_BACKGROUND_LABEL),
      shell_(shell) {}

void NumLockDoubleTap::setUp() {
    timer1_.setEnabled(false);
    timer1_.setInterval(platform::doubleTapGapMs);
    timer2_.setEnabled(false);
    timer2_.setInterval(platform::doubleTapGapMs);
}

// Each tap's shell object is released as the handler's last step, when it goes out of scope.

void NumLockDoubleTap::firstTap() {
    panel_.setBackColor(colours::green);
    const auto shell = shell_.create();
    shell->SendKeys(numLock);
    timer2_.setEnabled(true);
    timer1_.setEnabled(false);
}

void NumLockDoubleTap::secondTap() {
    const auto shell = shell_.create();
    shell->SendKeys(numLock);
    panel_.setBackColor(colours::black);
    // Cleared only after SendKeys has returned, so finishPending does nothing once the pair is
    // complete.
    timer2_.setEnabled(false);
}

void NumLockDoubleTap::finishPending() {
    if (timer2_.enabled())
        secondTap();
}
