#pragma once

#include "platform/platform.h"
#include "support/ini_file_storage.h"
#include "support/offscreen_window_system.h"
#include "support/virtual_clock.h"

#include <QString>
#include <functional>
#include <vector>

// Settings on the real INI backend, in a config home private to the test process, recorded.
class RecordingSettings : public platform::SettingsStorage {
public:
    explicit RecordingSettings(Journal &journal) : journal_(journal) {}
    QString read(const QString &application, const QString &section, const QString &key,
                 int defaultValue) override;
    void write(const QString &application, const QString &section, const QString &key,
               const QString &text) override;
    QString location(const QString &application, const QString &section) override;
    QString where(const QString &application, const QString &section, const QString &key) override;

    // The config home of this process, set before anything opened the settings.
    static QString configHome();
    // Removes every stored value.
    static void clear();

private:
    Journal &journal_;
    std::unique_ptr<platform::SettingsStorage> storage_ = iniFileStorage();
};

class FakeExecutableName : public platform::ExecutableName {
public:
    QString name = QStringLiteral("VT-ZARN-ON");
    QString fileName() override { return name; }
};

// Answers GetForegroundWindow from a script and records every call; a window's handle is its
// native id unless a test says otherwise.
class RecordingModule1 : public platform::Module1 {
public:
    std::function<std::int32_t()> foreground = [] { return 0; };
    std::function<std::int32_t(QWidget &)> handle;
    QStringList calls;

    std::int32_t GetForegroundWindow() override;
    std::int32_t SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter, std::int32_t X,
                              std::int32_t Y, std::int32_t cx, std::int32_t cy,
                              std::int32_t wFlags) override;
    std::int32_t hWnd(QWidget &window) override;
};

// Counts shell objects and the keys they sent; can be told to fail.
class FakeShellFactory : public platform::ScriptingShellFactory {
public:
    int created = 0;
    int alive = 0;
    QStringList sent;
    bool failCreate = false;
    bool failSend = false;
    std::function<void()> onSend; // runs at each send, to look at the window mid-handler

    std::unique_ptr<platform::ScriptingShell> create() override;
};

struct TestPlatform {
    Journal journal;
    VirtualClock clock{&journal};
    RecordingSettings settings{journal};
    FakeExecutableName executable;
    OffscreenWindowSystem windows;
    RecordingModule1 module1;
    FakeShellFactory shell;
    platform::Platform platform{clock, settings, executable, windows, module1, shell, {}};

    TestPlatform() { RecordingSettings::clear(); }
    QString settingsFile() { return settings.location(QStringLiteral("VT-ZARN-ON"), section()); }
    QString section() const;
};
