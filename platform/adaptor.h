#pragma once

#include "platform/platform.h"

#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

namespace platform {

// The keeper's two functions over the desktop's verbs. Checks the arguments once for every
// backend and hands out 32-bit handles for the desktop's window ids: an id that fits is its
// own handle (X11 windows, Windows handles), any other gets a free one. A handle lasts while its
// window is the last answer of GetForegroundWindow or of hWnd for one of our windows; the
// windows a long session opens and closes are not kept.
class DesktopModule1 : public Module1 {
public:
    explicit DesktopModule1(Desktop &desktop) : desktop_(desktop) {}

    std::int32_t GetForegroundWindow() override;
    // Only the two band moves that keep the window in place are known: anything else, like a
    // handle never handed out or no longer lasting, fails with 0.
    std::int32_t SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter, std::int32_t X,
                              std::int32_t Y, std::int32_t cx, std::int32_t cy,
                              std::int32_t wFlags) override;
    std::int32_t hWnd(QWidget &window) override;

    // How many windows have a handle now.
    std::size_t windowsKnown() const;

private:
    struct Known {
        Desktop::WindowId id = 0;
        std::int32_t handle = 0;
    };

    Known known(Desktop::WindowId id);
    const Known *byHandle(std::int32_t handle) const;

    Desktop &desktop_;
    Known foreground_;
    // Our windows asked about, each with the id it had then; a destroyed one is forgotten.
    std::vector<std::pair<QPointer<QWidget>, Known>> own_;
    // Free handles are taken from the top down and not again until the count comes round, so a
    // handle no longer lasting fails rather than reach another window.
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
