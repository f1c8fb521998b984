#include "platform/win32/registry_settings.h"

#include "platform/win32/win32_error.h"

#include <stdexcept>
#include <vector>
#include <windows.h>

namespace platform::win32 {
namespace {

// The toolkit's native settings would read a hand-written text beginning with "@" as one of its
// own encodings, so the values go through the registry's own calls: texts in, the same out.
QString subkey(const QString &application, const QString &section) {
    return QStringLiteral("Software\\%1\\%2").arg(application, section);
}

const wchar_t *wide(const QString &text) {
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

} // namespace

QString RegistrySettingsStorage::read(const QString &application, const QString &section,
                                      const QString &key, int defaultValue) {
    const QString path = subkey(application, section);
    std::vector<wchar_t> text(64);
    LSTATUS status;
    do {
        // In bytes, the closing null included; a value grown meanwhile asks again.
        auto size = DWORD(text.size() * sizeof(wchar_t));
        status = RegGetValueW(HKEY_CURRENT_USER, wide(path), wide(key), RRF_RT_REG_SZ, nullptr,
                              text.data(), &size);
        if (status == ERROR_SUCCESS)
            return QString::fromWCharArray(text.data(), int(size / sizeof(wchar_t)) - 1);
        text.resize(size / sizeof(wchar_t) + 1);
    } while (status == ERROR_MORE_DATA);
    if (status == ERROR_FILE_NOT_FOUND)
        return QString::number(defaultValue);
    throw std::runtime_error(QStringLiteral("The setting \"%1\" could not be read: %2\n\n"
                                            "Registry key: %3")
                                 .arg(key, errorText(DWORD(status)), location(application, section))
                                 .toStdString());
}

void RegistrySettingsStorage::write(const QString &application, const QString &section,
                                    const QString &key, const QString &text) {
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, wide(subkey(application, section)), wide(key), REG_SZ,
                        wide(text), DWORD((text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(
            QStringLiteral("The setting \"%1\" could not be saved as \"%2\": "
                           "%3\n\nRegistry key: %4")
                .arg(key, text, errorText(DWORD(status)), location(application, section))
                .toStdString());
}

QString RegistrySettingsStorage::location(const QString &application, const QString &section) {
    return QStringLiteral("HKEY_CURRENT_USER\\") + subkey(application, section);
}

} // namespace platform::win32
