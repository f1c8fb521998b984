#pragma once

#include "platform/platform.h"

#include <functional>
#include <optional>

namespace platform::win32 {

// The Windows desktop: a window id is its HWND. Never moves, resizes or focuses anything.
class Win32Desktop : public Desktop {
public:
    // The system calls a tap rests on; tests give their own.
    struct KeyInput {
        // One press and release of Num Lock; nothing when the system took both, else its error
        // code.
        std::function<std::optional<unsigned long>()> sendNumLock;
        // The name of the desktop that receives the input, or nothing when it cannot be opened,
        // as while the workstation is locked.
        std::function<std::optional<QString>()> inputDesktop;
        // The name of the desktop the program's windows are on: the user's.
        std::function<QString()> ownDesktop;
    };
    // SendInput and the window station's desktops.
    static KeyInput systemInput();

    explicit Win32Desktop(KeyInput input = systemInput());

    WindowId foregroundWindow() override;
    WindowId windowOf(QWidget &window) override;
    // A null or destroyed window fails, as does a window the system will not restack.
    bool setTopmost(WindowId window, bool topmost) override;
    // Through SendInput; throws with the system's reason when the input is refused, except
    // while another desktop has the input (locked, or a secure desktop): that tap is skipped and
    // said as the limitation until a tap goes through again; a skipped tap is sent with the
    // next one that goes through, so Num Lock still ends as it began.
    void tapNumLock() override;

private:
    KeyInput input_;
    bool owed_ = false; // a skipped tap not yet made up
};

} // namespace platform::win32
