/*
 * Keeps settings in one text file per application and section, leaving the INI syntax to the
 * shared text functions. Reads and writes both go to the path location() gives, and nothing is
 * held in memory between calls. So a file edited by hand is seen by the next read.
 */
#include "platform/qt/ini_text.h"
#include "support/ini_file_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace {

class IniFiles final : public platform::SettingsStorage {
public:
    QString read(const QString &application, const QString &section, const QString &key,
                 int defaultValue) override {
        QFile file(location(application, section));
        if (!file.exists())
            return QString::number(defaultValue);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + file.fileName().toStdString());
        // A file without the key gives the default, just as a missing file does; only a file that
        // exists but can't be opened throws.
        return platform::ini::value(file.readAll(), key.toUtf8())
            .value_or(QString::number(defaultValue));
    }
    void write(const QString &application, const QString &section, const QString &key,
               const QString &text) override {
        const QString path = location(application, section);
        QByteArray contents;
        // The whole old text is carried over, so the other keys survive. With no file yet,
        // contents stays empty and the first write starts a new one.
        if (QFile old(path); old.open(QIODevice::ReadOnly))
            contents = old.readAll(); // and closed, as Windows replaces no open file
        QDir().mkpath(QFileInfo(path).path());
        // Writes go to a temporary file that takes the old one's place only at commit(), so a
        // failure before that leaves the old settings whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(platform::ini::withValue(contents, key.toUtf8(), text)) < 0 ||
            !file.commit())
            throw std::runtime_error(
                QStringLiteral("The setting \"%1\" could not be saved as \"%2\": %3.\n\n"
                               "Settings file: %4")
                    .arg(key, text, file.errorString(), path)
                    .toStdString());
    }
    QString location(const QString &application, const QString &section) override {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QLatin1Char('/') + application + QLatin1Char('/') + section + QLatin1String(".conf");
    }
};

} // namespace

std::unique_ptr<platform::SettingsStorage> iniFileStorage() {
    return std::make_unique<IniFiles>();
}
