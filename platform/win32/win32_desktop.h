#pragma once

#include "platform/platform.h"

namespace platform::win32 {

// The Windows desktop: a window id is its HWND. Never moves, resizes or focuses anything.
class Win32Desktop : public Desktop {
public:
    WindowId foregroundWindow() override;
    WindowId windowOf(QWidget &window) override;
    // A null or destroyed window fails, as does a window the system will not restack.
    bool setTopmost(WindowId window, bool topmost) override;
    // Through SendInput; throws with the system's reason when the input is refused.
    void tapNumLock() override;
};

} // namespace platform::win32
