#pragma once

#include "platform/shared/beat_check.h"

#include <QObject>

namespace platform::gnome {

// mutter's idle time (org.gnome.Mutter.IdleMonitor) on the session bus, asked without waiting.
class MutterIdleWatch : public IdleTimeWatch {
private:
    void
    readIdleTime(std::function<void(std::optional<std::chrono::milliseconds>)> answer) override;

    QObject answers_; // an answer that comes after this is gone goes nowhere
};

} // namespace platform::gnome
