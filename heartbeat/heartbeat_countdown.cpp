#include "heartbeat/heartbeat_countdown.h"

#include <QTime>
#include <cmath>

namespace {
const QString restartText = QStringLiteral("00:05:01");
const QString endText = QStringLiteral("00:00:00");
const QString format = QStringLiteral("hh:mm:ss");
constexpr double secondsPerDay = 86400;
} // namespace

HeartbeatCountdown::HeartbeatCountdown(IntervalTimer &HEARTBEAT_TIMER,
                                       QLineEdit &HEARTBEAT_COUNTDOWN_TEXTBOX,
                                       ColourPatch &ZARN_BACKGROUND_LABEL,
                                       IntervalTimer &NUMLOCK_TIMER_1)
    : timer_(HEARTBEAT_TIMER), box_(HEARTBEAT_COUNTDOWN_TEXTBOX), panel_(ZARN_BACKGROUND_LABEL),
      numLockTimer1_(NUMLOCK_TIMER_1) {}

double HeartbeatCountdown::timeValue(const QString &hhmmss) {
    return QTime::fromString(hhmmss, format).msecsSinceStartOfDay() / 1000 / secondsPerDay;
}

QString HeartbeatCountdown::formatted(double timeValue) {
    // Rounded, not cut: a value a hair below a whole second shows that second.
    const auto seconds = int(std::lround(timeValue * secondsPerDay));
    // The colons are the text's own; the region's time separator never enters.
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                             seconds % 60);
}

void HeartbeatCountdown::setUp() {
    HEARTBEAT_COUNTDOWN_TIME = timeValue(restartText);
    timer_.setEnabled(true);
    timer_.setInterval(1000);
}

void HeartbeatCountdown::tick() {
    const double step = 1.0 / 24 / 60 / 60;
    HEARTBEAT_COUNTDOWN_TIME = HEARTBEAT_COUNTDOWN_TIME - step;
    box_.setText(formatted(HEARTBEAT_COUNTDOWN_TIME));
    // Decided on the text, not the number: after 301 steps the value is not exactly zero.
    if (box_.text() != endText)
        return;
    box_.setText(restartText);
    HEARTBEAT_COUNTDOWN_TIME = timeValue(restartText);
    panel_.setBackColor(colours::cyan);
    numLockTimer1_.setEnabled(true);
}
