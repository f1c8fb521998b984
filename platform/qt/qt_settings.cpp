/*
 * Stores single settings as text in INI files. Each read or write builds the file's path, opens a
 * fresh QSettings on it and checks the status afterwards, so a file that cannot be reached or
 * parsed becomes a std::runtime_error naming the key and the file. Calls share no state but the
 * file itself, and location() gives the same path that both use.
 */
#include "platform/qt/qt_settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>
#include <stdexcept>

namespace platform::qt {
namespace {

// Application "a" and section "b" give "a/b.conf" under the user's configuration folder.
QString path(const QString &application, const QString &section) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + application + QLatin1Char('/') + section + QLatin1String(".conf");
}

// Opened afresh for every read and write, so nothing is cached between them.
std::unique_ptr<QSettings> open(const QString &application, const QString &section) {
    return std::make_unique<QSettings>(path(application, section), QSettings::IniFormat);
}

// Called only once the status is not NoError, which leaves AccessError and FormatError.
QString statusText(QSettings::Status status) {
    return status == QSettings::AccessError ? QStringLiteral("the file cannot be accessed")
                                            : QStringLiteral("the file is malformed");
}

} // namespace

QString QtSettingsStorage::read(const QString &application, const QString &section,
                                const QString &key, int defaultValue) {
    const auto settings = open(application, section);
    const QVariant value = settings->value(key);
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error(QStringLiteral("The setting \"%1\" could not be read: %2.\n\n"
                                                "Settings file: %3")
                                     .arg(key, statusText(settings->status()), settings->fileName())
                                     .toStdString());
    // A missing key or file is no error: the value is invalid and the default goes back as decimal
    // text, 5 as "5". A key stored with empty text is valid and stays empty.
    if (!value.isValid())
        return QString::number(defaultValue);
    // An unquoted comma edited in by hand reads as a list; give back the text as it stands.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void QtSettingsStorage::write(const QString &application, const QString &section,
                              const QString &key, const QString &text) {
    const auto settings = open(application, section);
    settings->setValue(key, text);
    // Writes the file now; without it the write would wait for the destructor, after the status
    // check, and a failure would go unnoticed.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error(
            QStringLiteral("The setting \"%1\" could not be saved as \"%2\": %3.\n\n"
                           "Settings file: %4")
                .arg(key, text, statusText(settings->status()), settings->fileName())
                .toStdString());
}

QString QtSettingsStorage::location(const QString &application, const QString &section) {
    return path(application, section);
}

QString QtExecutableName::fileName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace platform::qt
