/*
 * Stands in for the settings, window calls and scripting shell that the program uses, recording
 * what is asked of them. Settings calls are noted in a journal and passed on to a real store,
 * which works in a config home set up during static initialisation. Window calls and sent keys are
 * only recorded, with results and failures chosen by the test.
 */
#include "support/test_platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <stdexcept>

namespace {

// Runs before main, so the settings never see the user's own config home. Windows has no
// XDG_CONFIG_HOME: there the toolkit's test mode gives the config location a folder of its own.
struct ConfigHome {
#ifdef Q_OS_WIN
    ConfigHome() {
        QStandardPaths::setTestModeEnabled(true);
    }
    QString path() const {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
#else
    QTemporaryDir dir;
    ConfigHome() {
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    }
    QString path() const {
        return dir.path();
    }
#endif
};
// A function-local static is built on first use, so a caller in another file's static
// initialisation still finds it ready. The temporary directory lasts until the process exits.
ConfigHome &configHomeDir() {
    static ConfigHome home;
    return home;
}
// Exists only for its initialiser, which forces the call above before main.
const bool configHomeSet = (configHomeDir(), true);

// Holds a reference to its factory, which must outlive it: the destructor still counts down there.
class FakeShell final : public platform::ScriptingShell {
public:
    explicit FakeShell(FakeShellFactory &factory) : factory_(factory) { ++factory_.alive; }
    ~FakeShell() override { --factory_.alive; }
    void SendKeys(const QString &keys) override {
        // The hook runs first, so it can set failSend for this very key. A key that fails is not
        // added to sent.
        if (factory_.onSend)
            factory_.onSend();
        if (factory_.failSend)
            throw std::runtime_error("the key could not be sent");
        factory_.sent << keys;
    }

private:
    FakeShellFactory &factory_;
};

} // namespace

QString RecordingSettings::read(const QString &application, const QString &section,
                                const QString &key, int defaultValue) {
    // Noted before the store is asked, so a call that throws still appears in the journal.
    journal_.add(QStringLiteral("read %1/%2").arg(section, key));
    return storage_->read(application, section, key, defaultValue);
}

void RecordingSettings::write(const QString &application, const QString &section,
                              const QString &key, const QString &text) {
    journal_.add(QStringLiteral("write %1/%2=%3").arg(section, key, text));
    storage_->write(application, section, key, text);
}

QString RecordingSettings::location(const QString &application, const QString &section) {
    return storage_->location(application, section);
}

QString RecordingSettings::where(const QString &application, const QString &section,
                                 const QString &key) {
    return storage_->where(application, section, key);
}

QString RecordingSettings::configHome() {
    return configHomeDir().path();
}

void RecordingSettings::clear() {
    const QString path = configHome() + QStringLiteral("/VT-ZARN-ON");
    // A plain file may stand where the folder belongs, and removeRecursively() would not fit it.
    // If nothing is there, nothing happens.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

std::int32_t RecordingModule1::GetForegroundWindow() {
    calls << QStringLiteral("GetForegroundWindow");
    return foreground();
}

std::int32_t RecordingModule1::SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter,
                                            std::int32_t X, std::int32_t Y, std::int32_t cx,
                                            std::int32_t cy, std::int32_t wFlags) {
    calls << QStringLiteral("SetWindowPos(%1,%2,%3,%4,%5,%6,%7)")
                 .arg(hWnd)
                 .arg(hWndInsertAfter)
                 .arg(X)
                 .arg(Y)
                 .arg(cx)
                 .arg(cy)
                 .arg(wFlags);
    // Like the Windows call, nonzero for success: any window handle but 0 succeeds, and no window
    // is moved.
    return hWnd != 0;
}

std::int32_t RecordingModule1::hWnd(QWidget &window) {
    // Without a hook from the test, winId() creates the native window if there is none yet.
    return handle ? handle(window) : std::int32_t(window.winId());
}

std::unique_ptr<platform::ScriptingShell> FakeShellFactory::create() {
    // A refused creation throws before the count, so created holds only shells that were really
    // made.
    if (failCreate)
        throw std::runtime_error("no scripting shell");
    ++created;
    return std::make_unique<FakeShell>(*this);
}

QString TestPlatform::section() const {
    // Only the last suffix goes: "a.b.exe" gives "a.b".
    return QFileInfo(executable.name).completeBaseName();
}
