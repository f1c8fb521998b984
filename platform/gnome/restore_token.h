#pragma once

#include "platform/platform.h"

namespace platform::gnome {

// The portal's restore token, kept in settings so the user is not asked again at every start.
class RestoreToken {
public:
    explicit RestoreToken(SettingsStorage &settings) : settings_(settings) {}

    // The kept token; empty when none.
    QString read();
    void write(const QString &token);

private:
    SettingsStorage &settings_;
};

} // namespace platform::gnome
