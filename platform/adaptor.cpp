#include "platform/adaptor.h"

#include <stdexcept>

namespace platform {

std::int32_t DesktopModule1::GetForegroundWindow() {
    return handleOf(desktop_.foregroundWindow());
}

std::int32_t DesktopModule1::SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter,
                                          std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t wFlags) {
    const bool keepsPlace = (wFlags & (SWP_NOSIZE | SWP_NOMOVE)) == (SWP_NOSIZE | SWP_NOMOVE);
    const bool topmost = hWndInsertAfter == HWND_TOPMOST;
    const auto id = ids_.find(hWnd);
    if (!keepsPlace || (!topmost && hWndInsertAfter != HWND_NOTOPMOST) || id == ids_.end())
        return 0;
    return desktop_.setTopmost(id->second, topmost) ? 1 : 0;
}

std::int32_t DesktopModule1::hWnd(QWidget &window) {
    return handleOf(desktop_.windowOf(window));
}

std::int32_t DesktopModule1::handleOf(Desktop::WindowId id) {
    if (id == 0)
        return 0;
    const auto known = handles_.find(id);
    if (known != handles_.end())
        return known->second;
    std::int32_t handle = id <= 0x7FFFFFFF ? std::int32_t(id) : 0;
    if (handle == 0 || ids_.count(handle))
        while (ids_.count(handle = nextFree_--))
            ;
    handles_[id] = handle;
    ids_[handle] = id;
    return handle;
}

namespace {

class DesktopShell final : public ScriptingShell {
public:
    explicit DesktopShell(Desktop &desktop) : desktop_(desktop) {}
    void SendKeys(const QString &keys) override {
        if (keys != QLatin1String("{NUMLOCK}"))
            throw std::runtime_error("Keys \"" + keys.toStdString() + "\" cannot be sent.");
        desktop_.tapNumLock();
    }

private:
    Desktop &desktop_;
};

} // namespace

std::unique_ptr<ScriptingShell> DesktopShellFactory::create() {
    return std::make_unique<DesktopShell>(desktop_);
}

} // namespace platform
