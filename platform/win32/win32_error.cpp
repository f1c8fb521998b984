/*
 * Asks Windows to describe an error code, falling back to the number itself when that fails.
 */
#include "platform/win32/win32_error.h"

#include <windows.h>

namespace platform::win32 {

QString errorText(unsigned long code) {
    wchar_t *text = nullptr;
    // Inserts such as %1 stay unexpanded, since no arguments are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed()
                             : QStringLiteral("error %1").arg(code);
    // Still null after a failed lookup, which LocalFree accepts.
    LocalFree(text);
    return message;
}

} // namespace platform::win32
