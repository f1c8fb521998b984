#include "platform/win32/win32_desktop.h"

#include "platform/win32/win32_error.h"

#include <QWidget>
#include <stdexcept>
#include <windows.h>

namespace platform::win32 {
namespace {

Desktop::WindowId idOf(HWND window) {
    return Desktop::WindowId(reinterpret_cast<std::uintptr_t>(window));
}

} // namespace

Desktop::WindowId Win32Desktop::foregroundWindow() {
    return idOf(GetForegroundWindow());
}

Desktop::WindowId Win32Desktop::windowOf(QWidget &window) {
    return Desktop::WindowId(window.winId());
}

bool Win32Desktop::setTopmost(WindowId window, bool topmost) {
    const auto handle = reinterpret_cast<HWND>(std::uintptr_t(window));
    if (!handle || !IsWindow(handle))
        return false;
    // Without NOACTIVATE the call would also activate the window it restacks.
    return SetWindowPos(handle, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) != 0;
}

void Win32Desktop::tapNumLock() {
    // Windows counts Num Lock among the extended keys.
    INPUT inputs[2] = {};
    for (INPUT &input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_NUMLOCK;
        input.ki.wScan = WORD(MapVirtualKeyW(VK_NUMLOCK, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    }
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    if (SendInput(2, inputs, sizeof(INPUT)) != 2)
        throw std::runtime_error(QStringLiteral("The Num Lock key could not be sent: %1")
                                     .arg(errorText(GetLastError()))
                                     .toStdString());
}

} // namespace platform::win32
