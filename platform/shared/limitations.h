#pragma once

#include "platform/platform.h"

#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace platform {

// What the session's desktops keep from the program: each change told once, and shown all
// that is kept now, so that one desktop's limitation ending leaves the others' shown.
class Limitations {
public:
    Limitations(Limitation &shown, std::function<void(const QString &)> tell)
        : shown_(shown), tell_(std::move(tell)) {}

    // A limitation for the program's life.
    void keep(const QString &text);
    // The desktop's limitation now and at each change; the desktop outlives this.
    void follow(Desktop &desktop);
    // Another part of the session, not a desktop (the idle inhibitors): what it keeps from the
    // program now, an empty text when nothing, given to the function returned at each change.
    std::function<void(const QString &)> part();

private:
    void show();

    Limitation &shown_;
    std::function<void(const QString &)> tell_;
    QStringList kept_;
    std::vector<const Desktop *> desktops_;
    std::vector<QString> parts_;
};

} // namespace platform
