#pragma once

#include <QString>

namespace platform::win32 {

// The system's text for an error code, as GetLastError gives it.
QString errorText(unsigned long code);

} // namespace platform::win32
