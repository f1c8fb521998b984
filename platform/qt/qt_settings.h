#pragma once

#include "platform/platform.h"

namespace platform::qt {

// One INI file per application and section:
// $XDG_CONFIG_HOME/<application>/<section>.conf, values under [General].
class QtSettingsStorage : public SettingsStorage {
public:
    QString read(const QString &application, const QString &section, const QString &key,
                 int defaultValue) override;
    void write(const QString &application, const QString &section, const QString &key,
               const QString &text) override;
    QString location(const QString &application, const QString &section) override;
};

// The file name of the running executable.
class QtExecutableName : public ExecutableName {
public:
    QString fileName() override;
};

} // namespace platform::qt
