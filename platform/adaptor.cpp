/*
 * Translates between the desktop's window ids and 32-bit handles, and turns a key text into a Num
 * Lock tap. GetForegroundWindow and hWnd record each handle they give in foreground_ or own_, and
 * SetWindowPos looks it up there to get back the id. Handle 0 stands for no window throughout.
 */
#include "platform/adaptor.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

std::int32_t DesktopModule1::GetForegroundWindow() {
    // With no foreground window this stores an empty entry, and the previous handle lapses unless
    // own_ holds it too.
    foreground_ = known(desktop_.foregroundWindow());
    return foreground_.handle;
}

std::int32_t DesktopModule1::SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter,
                                          std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t wFlags) {
    // Both bits are required: SWP_NOMOVE alone fails, while further flags are accepted but not
    // passed on.
    const bool keepsPlace = (wFlags & (SWP_NOSIZE | SWP_NOMOVE)) == (SWP_NOSIZE | SWP_NOMOVE);
    const bool topmost = hWndInsertAfter == HWND_TOPMOST;
    const Known *window = byHandle(hWnd);
    if (!keepsPlace || (!topmost && hWndInsertAfter != HWND_NOTOPMOST) || !window)
        return 0;
    return desktop_.setTopmost(window->id, topmost) ? 1 : 0;
}

std::int32_t DesktopModule1::hWnd(QWidget &window) {
    // A QPointer turns null when its widget is destroyed, so a new widget at the same address
    // cannot match the old entry.
    std::erase_if(own_, [](const auto &entry) { return entry.first.isNull(); });
    const Known now = known(desktop_.windowOf(window));
    const auto entry = std::find_if(own_.begin(), own_.end(),
                                    [&](const auto &entry) { return entry.first == &window; });
    if (entry != own_.end())
        entry->second = now;
    else
        own_.emplace_back(&window, now);
    return now.handle;
}

std::size_t DesktopModule1::windowsKnown() const {
    std::vector<Desktop::WindowId> ids;
    if (foreground_.id)
        ids.push_back(foreground_.id);
    // The foreground window may also be in own_, so ids are compared to count it once.
    for (const auto &[window, known] : own_)
        if (window && known.id && std::find(ids.begin(), ids.end(), known.id) == ids.end())
            ids.push_back(known.id);
    return ids.size();
}

// The handle id has while it lasts, or a new one. The entry it replaces still holds its handle
// here, so the one window never has two at once.
DesktopModule1::Known DesktopModule1::known(Desktop::WindowId id) {
    if (id == 0)
        return {};
    if (foreground_.id == id)
        return foreground_;
    for (const auto &[window, known] : own_)
        if (window && known.id == id)
            return known;
    // Id 0x2A00007 becomes handle 0x2A00007 unless that number is taken; 0x80000001 does not fit,
    // so it starts at 0 and the loop draws from nextFree_, first 0x7FFFFFFF, then 0x7FFFFFFE.
    std::int32_t handle = id <= 0x7FFFFFFF ? std::int32_t(id) : 0;
    while (handle == 0 || byHandle(handle)) {
        handle = nextFree_;
        nextFree_ = nextFree_ > 1 ? nextFree_ - 1 : 0x7FFFFFFF;
    }
    return {id, handle};
}

// The pointer is into foreground_ or own_, so use it before either changes.
const DesktopModule1::Known *DesktopModule1::byHandle(std::int32_t handle) const {
    if (handle == 0)
        return nullptr;
    if (foreground_.handle == handle)
        return &foreground_;
    for (const auto &[window, known] : own_)
        if (window && known.handle == handle)
            return &known;
    return nullptr;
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
