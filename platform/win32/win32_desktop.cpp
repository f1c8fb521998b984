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

std::optional<unsigned long> sendNumLock() {
    // Windows counts Num Lock among the extended keys.
    INPUT inputs[2] = {};
    for (INPUT &input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_NUMLOCK;
        input.ki.wScan = WORD(MapVirtualKeyW(VK_NUMLOCK, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    }
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    if (SendInput(2, inputs, sizeof(INPUT)) == 2)
        return std::nullopt;
    return GetLastError();
}

// Empty when the system will not say.
QString nameOf(HDESK desktop) {
    wchar_t name[256] = {};
    DWORD needed = 0;
    if (!GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name - sizeof *name, &needed))
        return {};
    return QString::fromWCharArray(name);
}

std::optional<QString> inputDesktop() {
    const HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (!desktop)
        return std::nullopt;
    const QString name = nameOf(desktop);
    CloseDesktop(desktop);
    return name;
}

QString ownDesktop() {
    // The thread's own handle, not to be closed.
    return nameOf(GetThreadDesktop(GetCurrentThreadId()));
}

} // namespace

Win32Desktop::KeyInput Win32Desktop::systemInput() {
    return {sendNumLock, inputDesktop, ownDesktop};
}

Win32Desktop::Win32Desktop(KeyInput input) : input_(std::move(input)) {}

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
    const std::optional<unsigned long> refused = input_.sendNumLock();
    if (!refused) {
        // A lone tap skipped while the user was away left Num Lock flipped: it goes out now, so
        // that this double tap, or the next, ends as it began.
        if (owed_)
            owed_ = input_.sendNumLock().has_value();
        limit({});
        return;
    }
    // The lock screen and the secure desktop of a permission prompt refuse all input from the
    // user's desktop; the user is away from it, and the next beat tries again.
    const std::optional<QString> receiving = input_.inputDesktop();
    if (!receiving || receiving->compare(input_.ownDesktop(), Qt::CaseInsensitive) != 0) {
        owed_ = !owed_; // both taps of a pair skipped leave Num Lock as it was
        limit(QStringLiteral("A Num Lock tap was skipped: another desktop has the keyboard (the "
                             "computer is locked, or a permission prompt is open). The next beat "
                             "tries again."));
        return;
    }
    throw std::runtime_error(QStringLiteral("The Num Lock key could not be sent: %1")
                                 .arg(errorText(*refused))
                                 .toStdString());
}

} // namespace platform::win32
