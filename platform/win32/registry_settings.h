#pragma once

#include "platform/platform.h"

namespace platform::win32 {

// One registry key per application and section under the user's hive:
// HKEY_CURRENT_USER\Software\<application>\<section>, each value a text (REG_SZ). A number
// value (REG_DWORD) reads as its decimal text; a value of any other type is reported.
class RegistrySettingsStorage : public SettingsStorage {
public:
    QString read(const QString &application, const QString &section, const QString &key,
                 int defaultValue) override;
    void write(const QString &application, const QString &section, const QString &key,
               const QString &text) override;
    QString location(const QString &application, const QString &section) override;
    QString where(const QString &application, const QString &section, const QString &key) override;
};

} // namespace platform::win32
