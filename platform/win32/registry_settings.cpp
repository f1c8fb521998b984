#include "platform/win32/registry_settings.h"

#include <QSettings>
#include <memory>
#include <stdexcept>

namespace platform::win32 {
namespace {

// Opened afresh for every read and write, so nothing is cached between them. The native format
// keeps a text as REG_SZ; a text beginning with "@" is stored with the "@" doubled and comes
// back as written.
std::unique_ptr<QSettings> open(const QString &application, const QString &section) {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, application,
                                       section);
}

} // namespace

QString RegistrySettingsStorage::read(const QString &application, const QString &section,
                                      const QString &key, int defaultValue) {
    const auto settings = open(application, section);
    const QVariant value = settings->value(key);
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error(QStringLiteral("The setting \"%1\" could not be read.\n\n"
                                                "Registry key: %2")
                                     .arg(key, location(application, section))
                                     .toStdString());
    return value.isValid() ? value.toString() : QString::number(defaultValue);
}

void RegistrySettingsStorage::write(const QString &application, const QString &section,
                                    const QString &key, const QString &text) {
    const auto settings = open(application, section);
    settings->setValue(key, text);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error(
            QStringLiteral("The setting \"%1\" could not be saved as \"%2\": the registry key "
                           "cannot be written.\n\nRegistry key: %3")
                .arg(key, text, location(application, section))
                .toStdString());
}

QString RegistrySettingsStorage::location(const QString &application, const QString &section) {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\%1\\%2").arg(application, section);
}

} // namespace platform::win32
