/*
 * Reads and writes single settings as values under the current user's registry hive. Reading asks
 * for any type and sorts the result afterwards: a missing value becomes the default, a text or a
 * number becomes a string, and anything else throws. Writing stores a text whatever was there
 * before. Both build their path with subkey() and put where() in their errors, so a user can find
 * the value by hand.
 */
#include "platform/win32/registry_settings.h"

#include "platform/win32/win32_error.h"

#include <cstring>
#include <stdexcept>
#include <vector>
#include <windows.h>

namespace platform::win32 {
namespace {

// The toolkit's native settings would read a hand-written text beginning with "@" as one of its
// own encodings, so the values go through the registry's own calls: texts in, the same out.
QString subkey(const QString &application, const QString &section) {
    // Both arguments go in at once, so a "%2" inside the application's name is not taken for a
    // placeholder.
    return QStringLiteral("Software\\%1\\%2").arg(application, section);
}

const wchar_t *wide(const QString &text) {
    // The pointer is into the string's own buffer: the string must outlive the call it is passed
    // to, unchanged. The cast holds because wchar_t has 16 bits on Windows.
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// As regedit names them.
QString typeName(DWORD type) {
    // Indexed by the type's numeric value, from REG_NONE at 0 to REG_QWORD at 11, so the order
    // matters. A type of 12 gives "type 12".
    static const char *const names[] = {"REG_NONE",
                                        "REG_SZ",
                                        "REG_EXPAND_SZ",
                                        "REG_BINARY",
                                        "REG_DWORD",
                                        "REG_DWORD_BIG_ENDIAN",
                                        "REG_LINK",
                                        "REG_MULTI_SZ",
                                        "REG_RESOURCE_LIST",
                                        "REG_FULL_RESOURCE_DESCRIPTOR",
                                        "REG_RESOURCE_REQUIREMENTS_LIST",
                                        "REG_QWORD"};
    return type < std::size(names) ? QString::fromLatin1(names[type])
                                   : QStringLiteral("type %1").arg(type);
}

} // namespace

QString RegistrySettingsStorage::read(const QString &application, const QString &section,
                                      const QString &key, int defaultValue) {
    const QString path = subkey(application, section);
    std::vector<char> data(128);
    DWORD type = REG_NONE, size = 0;
    LSTATUS status;
    do {
        // In bytes, a text's closing null included; a value grown meanwhile asks again.
        size = DWORD(data.size());
        // Any type is accepted, and REG_EXPAND_SZ is left unexpanded, so that an unsuitable value
        // reaches the error at the end, which names its type.
        status = RegGetValueW(HKEY_CURRENT_USER, wide(path), wide(key), RRF_RT_ANY | RRF_NOEXPAND,
                              &type, data.data(), &size);
        // The call has put the bytes needed into size. One more wchar_t leaves room for a closing
        // null: 300 bytes needed make a buffer of 302.
        if (status == ERROR_MORE_DATA)
            data.resize(size + sizeof(wchar_t));
    } while (status == ERROR_MORE_DATA);
    // A missing key and a missing value both end here. The default is returned but not stored.
    if (status == ERROR_FILE_NOT_FOUND)
        return QString::number(defaultValue);
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(
            QStringLiteral("The setting \"%1\" could not be read: %2\n\n%3")
                .arg(key, errorText(DWORD(status)), where(application, section, key))
                .toStdString());
    if (type == REG_SZ) {
        // The size is in bytes and counts the null: "12" arrives as 6 bytes, makes 3 units and
        // gives a string of length 2.
        std::vector<wchar_t> text(size / sizeof(wchar_t));
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        return QString::fromWCharArray(text.data(), int(text.size()) - 1);
    }
    // What regedit's New > DWORD Value makes, shown there as a decimal number.
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number;
        std::memcpy(&number, data.data(), sizeof number);
        return QString::number(number);
    }
    throw std::runtime_error(
        QStringLiteral("The setting \"%1\" is a %2 value, where the program keeps a text (REG_SZ) "
                       "or a number (REG_DWORD).\n\n%3\n\n"
                       "Correct or remove that value, then start the program again.")
            .arg(key, typeName(type), where(application, section, key))
            .toStdString());
}

void RegistrySettingsStorage::write(const QString &application, const QString &section,
                                    const QString &key, const QString &text) {
    // Creates the key when it is missing. The length is in bytes with the null, as read() expects
    // it: "12" is stored as (2 + 1) * 2 = 6 bytes.
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, wide(subkey(application, section)), wide(key), REG_SZ,
                        wide(text), DWORD((text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(
            QStringLiteral("The setting \"%1\" could not be saved as \"%2\": %3\n\n%4")
                .arg(key, text, errorText(DWORD(status)), where(application, section, key))
                .toStdString());
}

QString RegistrySettingsStorage::location(const QString &application, const QString &section) {
    return QStringLiteral("HKEY_CURRENT_USER\\") + subkey(application, section);
}

QString RegistrySettingsStorage::where(const QString &application, const QString &section,
                                       const QString &key) {
    return QStringLiteral("Registry key: %1\nValue: %2").arg(location(application, section), key);
}

} // namespace platform::win32
