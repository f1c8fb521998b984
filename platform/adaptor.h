#pragma once

#include "platform/platform.h"

#include <map>

namespace platform {

// The keeper's two functions over the desktop's verbs. Checks the arguments once for every
// backend and hands out 32-bit handles for the desktop's window ids: an id that fits is its
// own handle (X11 windows, Windows handles), any other gets a free one.
class DesktopModule1 : public Module1 {
public:
    explicit DesktopModule1(Desktop &desktop) : desktop_(desktop) {}

    std::int32_t GetForegroundWindow() override;
    // Only the two band moves that keep the window in place are known: anything else, like a
    // handle never handed out, fails with 0.
    std::int32_t SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter, std::int32_t X,
                              std::int32_t Y, std::int32_t cx, std::int32_t cy,
                              std::int32_t wFlags) override;
    std::int32_t hWnd(QWidget &window) override;

private:
    std::int32_t handleOf(Desktop::WindowId id);

    Desktop &desktop_;
    std::map<Desktop::WindowId, std::int32_t> handles_;
    std::map<std::int32_t, Desktop::WindowId> ids_;
    std::int32_t nextFree_ = 0x7FFFFFFF;
};

// A shell per tap whose SendKeys knows one key text, "{NUMLOCK}", and taps it on the desktop.
class DesktopShellFactory : public ScriptingShellFactory {
public:
    explicit DesktopShellFactory(Desktop &desktop) : desktop_(desktop) {}
    std::unique_ptr<ScriptingShell> create() override;

private:
    Desktop &desktop_;
};

} // namespace platform
