#pragma once

#include "platform/platform.h"

namespace platform {

// One INI file per application and section:
// $XDG_CONFIG_HOME/<application>/<section>.conf, values under [General].
class IniSettingsStorage : public SettingsStorage {
public:
    // Ignores SIGXFSZ for the process: a file-size limit then fails a save with EFBIG and is
    // reported as a full disk is, instead of killing the program halfway through the write.
    IniSettingsStorage();

    QString read(const QString &application, const QString &section, const QString &key,
                 int defaultValue) override;
    void write(const QString &application, const QString &section, const QString &key,
               const QString &text) override;
    QString location(const QString &application, const QString &section) override;
};

} // namespace platform
