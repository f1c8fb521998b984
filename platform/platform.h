#pragma once

// The platform seam: everything the windows need from the desktop they run on. Production
// backends live in platform/<backend>/ and implement the interfaces below; the Parts' own
// vocabulary (Module1, the scripting shell) sits on top of the desktop's verbs in adaptor.h.
// Test doubles live in tests/support/.

#include "platform/interval_timer.h"

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

class QWidget;

namespace platform {

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    // A timer with interval 0, so it cannot fire before its window sets it up.
    virtual std::unique_ptr<IntervalTimer> createTimer(const QString &name, bool enabled) = 0;
};

// The two windowing-system functions of the topmost keeper, with the system's 32-bit values.
class Module1 {
public:
    static constexpr std::int32_t HWND_TOPMOST = -1;
    static constexpr std::int32_t HWND_NOTOPMOST = -2;
    static constexpr std::int32_t SWP_NOSIZE = 0x0001;
    static constexpr std::int32_t SWP_NOMOVE = 0x0002;

    virtual ~Module1() = default;
    virtual std::int32_t GetForegroundWindow() = 0;
    virtual std::int32_t SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter,
                                      std::int32_t X, std::int32_t Y, std::int32_t cx,
                                      std::int32_t cy, std::int32_t wFlags) = 0;
    // One of our own windows' handle as these functions know it; read afresh at every use, as
    // the toolkit can recreate the native window.
    virtual std::int32_t hWnd(QWidget &window) = 0;
};

// The scripting shell's key sender. One object per tap; failures throw.
class ScriptingShell {
public:
    virtual ~ScriptingShell() = default;
    virtual void SendKeys(const QString &keys) = 0;
};

class ScriptingShellFactory {
public:
    virtual ~ScriptingShellFactory() = default;
    virtual std::unique_ptr<ScriptingShell> create() = 0;
};

// The time between the two Num Lock taps of a double tap.
inline constexpr int doubleTapGapMs = 750;

// What the desktop does for the keeper and the double tap, in its own terms. Window ids are
// the backend's own and opaque; 0 is no window.
class Desktop {
public:
    using WindowId = std::uint64_t;

    virtual ~Desktop() = default;
    // The window the user works in, or 0.
    virtual WindowId foregroundWindow() = 0;
    // The id one of our own windows has now.
    virtual WindowId windowOf(QWidget &window) = 0;
    // Into the topmost band at its top, or out of it, neither moving, resizing nor focusing it;
    // false when the window is gone or the desktop will not change it.
    virtual bool setTopmost(WindowId window, bool topmost) = 0;
    // One press and release of Num Lock into the session's keyboard input; throws, saying why,
    // when it cannot be sent.
    virtual void tapNumLock() = 0;

    // What this desktop keeps from the program now, in words for the user; empty when nothing.
    const QString &limitation() const { return limitation_; }
    // told at each change of the limitation, with what the change says: the new limitation, or
    // where one ends, the desktop's words for that (empty where it has none).
    void onLimitation(std::function<void(const QString &)> told) { told_ = std::move(told); }

protected:
    // Told only when it changes; ended is said where the limitation ends.
    void limit(const QString &text, const QString &ended = {}) {
        if (text == limitation_)
            return;
        limitation_ = text;
        if (told_)
            told_(text.isEmpty() ? ended : text);
    }

private:
    QString limitation_;
    std::function<void(const QString &)> told_;
};

// Per-user text values addressed by application name, section and key.
class SettingsStorage {
public:
    virtual ~SettingsStorage() = default;
    // The stored text, or the decimal text of defaultValue when nothing is stored.
    virtual QString read(const QString &application, const QString &section, const QString &key,
                         int defaultValue) = 0;
    // Creates or replaces the value; throws when it did not reach the store.
    virtual void write(const QString &application, const QString &section, const QString &key,
                       const QString &text) = 0;
    // Where the values of a section live, for messages a user can act on.
    virtual QString location(const QString &application, const QString &section) = 0;
    // Where one value lives, in the store's own words, for messages.
    virtual QString where(const QString &application, const QString &section, const QString &key) {
        Q_UNUSED(key);
        return QStringLiteral("Settings file: ") + location(application, section);
    }
};

class ExecutableName {
public:
    virtual ~ExecutableName() = default;
    // The running executable's file name, extension included.
    virtual QString fileName() = 0;
};

// What a tool window needs from the window manager beyond what the toolkit does.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Called when a tool window is about to be mapped: no taskbar button.
    virtual void prepareToolWindow(QWidget &window) = 0;
    // The frame the window manager gives this window, in device-independent pixels, learned
    // before the window is mapped where the manager tells; nothing when it does not.
    virtual std::optional<QMargins> frameExtents(QWidget &window) = 0;
    // How far from the origin, in device-independent pixels either way, a window's corner and
    // size can go.
    virtual int placementLimit() = 0;
    // Where the window's client area stands on the screen as the window system has it now;
    // nothing where it cannot tell, and the toolkit's own figure is used.
    virtual std::optional<QRect> clientGeometry(QWidget &) { return std::nullopt; }
    // What a window manager did to a window that the toolkit tells no event of.
    enum class Managed { mapped, framed };
    // Calls told when the manager has mapped the window, and each time it gives it another
    // frame; an empty function stops it.
    virtual void watchManager(QWidget &, std::function<void(Managed)> told) { Q_UNUSED(told); }

    // A solid rectangle, in the window's native pixels.
    struct Fill {
        QRect area;
        QRgb colour;
    };
    // Draws the fills onto the window on the screen, after what the toolkit has sent before,
    // leaving the toolkit's own image of it to the caller; false, drawing nothing, where it
    // cannot.
    virtual bool fill(QWidget &, std::span<const Fill>) { return false; }
};

// The unhandled-error default: tell the user. The boundary then ends the program.
class ErrorDefault {
public:
    virtual ~ErrorDefault() = default;
    virtual void report(const QString &message) = 0;
};

// What the desktops keep from the program, in words for the user; empty when nothing. It can
// change while the program runs, as when the user answers a permission asked at start.
class Limitation : public QObject {
    Q_OBJECT

public:
    Limitation(const QString &text = {}) : text_(text) {}
    Limitation &operator=(const QString &text) {
        text_ = text;
        emit changed(text_);
        return *this;
    }
    const QString &text() const { return text_; }

signals:
    void changed(const QString &text);

private:
    QString text_;
};

// What the windows and Parts are given.
struct Platform {
    TimerFactory &timers;
    SettingsStorage &settings;
    ExecutableName &executable;
    WindowSystem &windows;
    Module1 &module1;
    ScriptingShellFactory &shell;
    Limitation limitation;
};

} // namespace platform
