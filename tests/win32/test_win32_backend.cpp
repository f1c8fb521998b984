// The Windows backends under wine on a private X display: the tool window's styles, the topmost
// band and the keeper next to another wine program's window, Num Lock taps as the session's
// input and taps refused while another desktop has it, the execution state, the registry store,
// and the version data compiled into the program.

#include "platform/adaptor.h"
#include "platform/qt/qt_executable_name.h"
#include "platform/win32/execution_state.h"
#include "platform/win32/registry_settings.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_window_system.h"
#include "product_facts.h"
#include "scanner_window/zarn_on_main.h"
#include "support/test_platform.h"
#include "support/thrown.h"
#include "ui/placement.h"
#include "ui/tool_window.h"
#include "win32/key_security.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <windows.h>

namespace {

const QString application = QStringLiteral("VT-ZARN-ON");
const QString section = QStringLiteral("VT-ZARN-ON");
const wchar_t *const sectionKey = L"Software\\VT-ZARN-ON\\VT-ZARN-ON";

HWND hwndOf(QWidget &window) {
    return reinterpret_cast<HWND>(window.winId());
}

bool topmost(HWND window) {
    return GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST;
}

QRect rectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

const wchar_t *wide(const QString &text) {
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// The value as the registry holds it, read without the toolkit; nothing when it is no text.
std::optional<QString> registryText(const QString &key) {
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, sectionKey, wide(key), RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return QString::fromWCharArray(data);
}

bool setRegistryText(const QString &key, const QString &text) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, sectionKey, wide(key), REG_SZ, wide(text),
                           DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

DWORD lastInput() {
    LASTINPUTINFO info{sizeof info, 0};
    GetLastInputInfo(&info);
    return info.dwTime;
}

bool numLockOn() {
    return GetKeyState(VK_NUMLOCK) & 1;
}

QString versionString(const QByteArray &data, const char *name) {
    void *value = nullptr;
    UINT length = 0;
    const QString path = QStringLiteral("\\StringFileInfo\\040904B0\\") + QLatin1String(name);
    if (!VerQueryValueW(data.constData(), wide(path), &value, &length) || !length)
        return {};
    return QString::fromWCharArray(static_cast<const wchar_t *>(value));
}

} // namespace

class TestWin32Backend : public QObject {
    Q_OBJECT

    platform::win32::Win32Desktop desktop;

private slots:
    void cleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VT-ZARN-ON"); }

    // The toolkit's tool window is what keeps it off the taskbar; the band is ours to change.
    void toolWindowStylesAndBand() {
        QWidget window(nullptr, toolWindowFlags);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const HWND hwnd = hwndOf(window);
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
        QVERIFY(style & WS_EX_TOOLWINDOW);
        QVERIFY(!(style & WS_EX_APPWINDOW));
        QCOMPARE(desktop.windowOf(window), platform::Desktop::WindowId(window.winId()));

        const HWND foreground = GetForegroundWindow();
        const QRect place = rectOf(hwnd);
        for (const bool into : {true, false, true}) {
            QVERIFY(desktop.setTopmost(desktop.windowOf(window), into));
            QCOMPARE(topmost(hwnd), into);
            QCOMPARE(rectOf(hwnd), place);
            QCOMPARE(GetForegroundWindow(), foreground);
        }
    }

    // Placed before it is first shown, a window's outer corner and size are where the store
    // said, and read back as such once the system has framed it.
    void placementRoundTrip() {
        QWidget window(nullptr, toolWindowFlags);
        platform::win32::Win32WindowSystem windows;
        WindowPlacement placement(window, windows);
        QVERIFY(placement.setLeft(3000) && placement.setTop(2250));
        QVERIFY(placement.setWidth(4500) && placement.setHeight(3000));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.frameGeometry(), QRect(200, 150, 300, 200));
        QCOMPARE(placement.left(), 3000.f);
        QCOMPARE(placement.top(), 2250.f);
    }

    void noWindowOrAGoneOneFails() {
        QVERIFY(!desktop.setTopmost(0, true));
        platform::Desktop::WindowId gone;
        {
            QWidget window(nullptr, toolWindowFlags);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            gone = desktop.windowOf(window);
        }
        QVERIFY(!desktop.setTopmost(gone, true));
        QVERIFY(!desktop.setTopmost(gone, false));
    }

    // Another program's window has the focus and sits in the band: the keeper's tick takes it
    // out and puts the main window in, and the focus stays where it was.
    void keeperBetweenTwoWineWindows() {
        TestPlatform test;
        platform::win32::Win32WindowSystem windows;
        platform::DesktopModule1 module1(desktop);
        platform::Platform platform{
            test.clock, test.settings, test.executable, windows, module1, test.shell, {}};
        ZARN_ON_MAIN window(platform);
        window.load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const HWND main = hwndOf(window);

        QProcess other;
        other.start(QStringLiteral("notepad.exe"), {});
        QVERIFY2(other.waitForStarted(), qPrintable(other.errorString()));
        HWND theirs = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                theirs = GetForegroundWindow();
                DWORD pid = 0;
                GetWindowThreadProcessId(theirs, &pid);
                return pid == DWORD(other.processId());
            }(),
            20000);
        QVERIFY(SetWindowPos(theirs, HWND_TOPMOST, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
        SetWindowPos(main, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        QVERIFY(topmost(theirs));
        QVERIFY(!topmost(main));
        const QRect theirPlace = rectOf(theirs), ourPlace = rectOf(main);

        test.clock.advance(1000);
        QVERIFY(!topmost(theirs));
        QVERIFY(topmost(main));
        QCOMPARE(GetForegroundWindow(), theirs);
        QCOMPARE(rectOf(theirs), theirPlace);
        QCOMPARE(rectOf(main), ourPlace);

        other.kill();
        other.waitForFinished();
    }

    // The tap is one press and one release: the lock state turns over and the session counts
    // it as input.
    void tapTogglesNumLockAndCountsAsInput() {
        QWidget window(nullptr, toolWindowFlags);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_COMPARE(GetForegroundWindow(), hwndOf(window));

        for (int tap = 0; tap < 2; ++tap) {
            const bool before = numLockOn();
            const DWORD inputBefore = lastInput();
            QTest::qWait(50); // the input clock counts milliseconds
            desktop.tapNumLock();
            QTRY_COMPARE(numLockOn(), !before);
            QVERIFY2(lastInput() > inputBefore, qPrintable(QString::number(lastInput())));
        }
    }

    // A tap the system refuses while another desktop has the input (the lock screen, a
    // permission prompt's secure desktop) is skipped and said on the panel, and the next beat
    // taps; a refusal on the user's own desktop stays the error it was.
    void refusedTapWhileAnotherDesktopHasTheInput_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("receiving");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("locked: the input desktop cannot be opened") << false << "" << true;
        QTest::newRow("a secure desktop") << true << "Winlogon" << true;
        QTest::newRow("our own desktop") << true << "Default" << false;
        QTest::newRow("our own desktop, named in other case") << true << "DEFAULT" << false;
    }
    void refusedTapWhileAnotherDesktopHasTheInput() {
        QFETCH(bool, opens);
        QFETCH(QString, receiving);
        QFETCH(bool, skipped);
        bool refuse = true;
        int sent = 0, asked = 0;
        platform::win32::Win32Desktop faked({
            [&]() -> std::optional<unsigned long> {
                if (refuse)
                    return ERROR_ACCESS_DENIED;
                ++sent;
                return std::nullopt;
            },
            [&]() -> std::optional<QString> {
                ++asked;
                return opens ? std::optional(receiving) : std::nullopt;
            },
            [] { return QStringLiteral("Default"); },
        });
        TestPlatform test;
        platform::DesktopShellFactory shell(faked);
        platform::Platform platform{
            test.clock, test.settings, test.executable, test.windows, test.module1, shell, {}};
        faked.onLimitation([&](const QString &text) { platform.limitation = text; });
        ZARN_ON_MAIN window(platform);
        window.load();
        const auto *panel = window.findChild<QWidget *>("ZARN_BACKGROUND_LABEL");
        QCOMPARE(panel->toolTip(), QString());

        // The first beat's double tap: 301 s, then 750 ms to each tap.
        const QString error = thrownMessage([&] { test.clock.advance(303000); });
        QCOMPARE(asked, skipped ? 2 : 1);
        if (!skipped) {
            QCOMPARE(error, QStringLiteral("The Num Lock key could not be sent: %1")
                                .arg(platform::win32::errorText(ERROR_ACCESS_DENIED)));
            return;
        }
        QCOMPARE(error, QString());
        QCOMPARE(sent, 0);
        QCOMPARE(panel->toolTip(),
                 QStringLiteral("A Num Lock tap was skipped: another desktop has the keyboard "
                                "(the computer is locked, or a permission prompt is open). The "
                                "next beat tries again."));

        refuse = false;
        test.clock.advance(301000);
        QCOMPARE(sent, 2);
        QCOMPARE(asked, 2);
        QCOMPARE(panel->toolTip(), QString());
    }

    // The computer locked or unlocked between the two taps of a beat: the tap skipped goes out
    // with the next one that does, so Num Lock ends as it began by the next beat's end at the
    // latest, and no beat ever leaves it flipped for longer.
    void lockBetweenTheTapsLeavesNumLockAsItWas_data() {
        QTest::addColumn<bool>("lockedAtFirst");
        QTest::addColumn<bool>("flippedAfterFirstBeat");
        QTest::newRow("unlocked before the second tap") << true << false;
        QTest::newRow("locked after the first tap") << false << true;
    }
    void lockBetweenTheTapsLeavesNumLockAsItWas() {
        QFETCH(bool, lockedAtFirst);
        QFETCH(bool, flippedAfterFirstBeat);
        bool refuse = lockedAtFirst;
        bool numLock = false;
        platform::win32::Win32Desktop faked({
            [&]() -> std::optional<unsigned long> {
                if (refuse)
                    return ERROR_ACCESS_DENIED;
                numLock = !numLock;
                return std::nullopt;
            },
            []() -> std::optional<QString> { return std::nullopt; },
            [] { return QStringLiteral("Default"); },
        });
        TestPlatform test;
        platform::DesktopShellFactory shell(faked);
        platform::Platform platform{
            test.clock, test.settings, test.executable, test.windows, test.module1, shell, {}};
        ZARN_ON_MAIN window(platform);
        window.load();

        test.clock.advance(302000); // the first tap, at 301.75 s
        refuse = !refuse;
        test.clock.advance(1000); // the second, at 302.5 s
        QCOMPARE(numLock, flippedAfterFirstBeat);
        refuse = false;
        test.clock.advance(301000); // the next beat, both taps through
        QCOMPARE(numLock, false);
    }

    // On a desktop nobody has locked, the system's own answer: the input goes to ours.
    void theInputDesktopIsOursWhenNothingIsLocked() {
        const auto input = platform::win32::Win32Desktop::systemInput();
        QVERIFY(!input.ownDesktop().isEmpty());
        QCOMPARE(input.inputDesktop(), std::optional(input.ownDesktop()));
    }

    // While it lives the display stays on and the system awake; then the system's own timeouts
    // are back.
    void executionStateHeldForItsLife() {
        const unsigned long awake = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
        QList<unsigned long> asked;
        {
            platform::win32::AwakeExecutionState state([&](unsigned long flags) {
                asked << flags;
                return 1ul;
            });
            QCOMPARE(asked, QList<unsigned long>{awake});
        }
        QCOMPARE(asked, (QList<unsigned long>{awake, ES_CONTINUOUS}));
        QVERIFY(!thrownMessage([] {
                     platform::win32::AwakeExecutionState([](unsigned long) { return 0ul; });
                 }).isEmpty());

        // The system's call: each call answers with the state the one before left.
        {
            platform::win32::AwakeExecutionState state;
            QCOMPARE(SetThreadExecutionState(awake), EXECUTION_STATE(awake));
        }
        QCOMPARE(SetThreadExecutionState(ES_CONTINUOUS), EXECUTION_STATE(ES_CONTINUOUS));
    }

    void registryRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << "1005";
        QTest::newRow("negative fraction") << "-12.5";
        QTest::newRow("a leading at sign") << "@Invalid()";
        QTest::newRow("commas and quotes") << "1,2 \"3\"";
        QTest::newRow("empty") << "";
        QTest::newRow("beyond ASCII") << "Zähler ½";
    }
    void registryRoundTrip() {
        QFETCH(QString, text);
        platform::win32::RegistrySettingsStorage storage;
        QCOMPARE(storage.read(application, section, "MAIN-Left", 60), QStringLiteral("60"));
        storage.write(application, section, "MAIN-Left", text);
        QCOMPARE(storage.read(application, section, "MAIN-Left", 60), text);
        // What another tool sees: a text value in the user's hive, under the application's key.
        QCOMPARE(registryText("MAIN-Left"), std::optional(text));
        QCOMPARE(storage.location(application, section),
                 QStringLiteral("HKEY_CURRENT_USER\\Software\\VT-ZARN-ON\\VT-ZARN-ON"));
    }

    // Texts put there by hand come back as they stand.
    void handWrittenTextsReadAsTheyStand() {
        platform::win32::RegistrySettingsStorage storage;
        for (const QString text : {"120", "@Rect(1 2 3 4)", "abc", "1,5"}) {
            QVERIFY(setRegistryText("MAIN-Top", text));
            QCOMPARE(storage.read(application, section, "MAIN-Top", 60), text);
        }
    }

    // A number value, as regedit's New > DWORD Value makes, is the decimal number regedit
    // shows; a value of any other type is reported by its type, with where it is and what to do.
    void valuesOfOtherTypes_data() {
        QTest::addColumn<DWORD>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("typeName");
        const auto bytes = [](auto value) {
            return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
        };
        QTest::newRow("DWORD") << DWORD(REG_DWORD) << bytes(DWORD(120)) << "120"
                               << "";
        QTest::newRow("DWORD zero") << DWORD(REG_DWORD) << bytes(DWORD(0)) << "0"
                                    << "";
        QTest::newRow("DWORD beyond 31 bits")
            << DWORD(REG_DWORD) << bytes(DWORD(0xFFFFFFFF)) << "4294967295"
            << "";
        QTest::newRow("binary") << DWORD(REG_BINARY) << QByteArray("\x78\x00", 2) << ""
                                << "REG_BINARY";
        QTest::newRow("QWORD") << DWORD(REG_QWORD) << bytes(quint64(120)) << ""
                               << "REG_QWORD";
        QTest::newRow("expandable text")
            << DWORD(REG_EXPAND_SZ)
            << QByteArray(reinterpret_cast<const char *>(L"%WINDIR%"), sizeof L"%WINDIR%") << ""
            << "REG_EXPAND_SZ";
        QTest::newRow("several texts")
            << DWORD(REG_MULTI_SZ) << QByteArray(reinterpret_cast<const char *>(L"1\0\0"), 8) << ""
            << "REG_MULTI_SZ";
    }
    void valuesOfOtherTypes() {
        QFETCH(DWORD, type);
        QFETCH(QByteArray, data);
        QFETCH(QString, read);
        QFETCH(QString, typeName);
        platform::win32::RegistrySettingsStorage storage;
        QCOMPARE(RegSetKeyValueW(HKEY_CURRENT_USER, sectionKey, L"MAIN-Top", type, data.constData(),
                                 DWORD(data.size())),
                 LSTATUS(ERROR_SUCCESS));
        QString got;
        const QString message =
            thrownMessage([&] { got = storage.read(application, section, "MAIN-Top", 60); });
        if (typeName.isEmpty()) {
            QCOMPARE(message, QString());
            QCOMPARE(got, read);
            return;
        }
        QCOMPARE(message, QStringLiteral(
                              "The setting \"MAIN-Top\" is a %1 value, where the program keeps a "
                              "text (REG_SZ) or a number (REG_DWORD).\n\n"
                              "Registry key: HKEY_CURRENT_USER\\Software\\VT-ZARN-ON\\VT-ZARN-ON\n"
                              "Value: MAIN-Top\n\n"
                              "Correct or remove that value, then start the program again.")
                              .arg(typeName));
    }

    // Through the window's load step: the number places the window, the text that is none names
    // the registry's key and value, not a file.
    void storedValuesThroughTheLoadStep() {
        TestPlatform test;
        platform::win32::RegistrySettingsStorage registry;
        platform::Platform platform{
            test.clock, registry, test.executable, test.windows, test.module1, test.shell, {}};
        const DWORD left = 3000;
        QCOMPARE(RegSetKeyValueW(HKEY_CURRENT_USER, sectionKey, L"MAIN-Left", REG_DWORD, &left,
                                 sizeof left),
                 LSTATUS(ERROR_SUCCESS));
        {
            ZARN_ON_MAIN window(platform);
            QCOMPARE(thrownMessage([&] { window.load(); }), QString());
            QCOMPARE(window.placement().left(), 3000.f);
        }
        QVERIFY(setRegistryText("MAIN-Top", "abc"));
        ZARN_ON_MAIN window(platform);
        QCOMPARE(
            thrownMessage([&] { window.load(); }),
            QStringLiteral("The setting \"MAIN-Top\" holds \"abc\", which is not a number a "
                           "window can take.\n\n"
                           "Registry key: HKEY_CURRENT_USER\\Software\\VT-ZARN-ON\\VT-ZARN-ON\n"
                           "Value: MAIN-Top\n\n"
                           "Correct or remove that value, then start the program again."));
        QCOMPARE(registryText("MAIN-Top"), std::optional(QStringLiteral("abc")));
    }

    // A key in which no value may be set: the write is reported with the system's reason and
    // the key, and the value stays.
    void aRefusedWriteIsReported() {
        platform::win32::RegistrySettingsStorage storage;
        QVERIFY(setRegistryText("MAIN-Left", "1005"));
        QVERIFY(setKeySecurity(sectionKey, refusingWrites));
        const QString message =
            thrownMessage([&] { storage.write(application, section, "MAIN-Left", "60"); });
        const QString kept = storage.read(application, section, "MAIN-Left", 0);
        QVERIFY(setKeySecurity(sectionKey, allowingAll));
        QCOMPARE(message, QStringLiteral("The setting \"MAIN-Left\" could not be saved as \"60\": "
                                         "%1\n\nRegistry key: "
                                         "HKEY_CURRENT_USER\\Software\\VT-ZARN-ON\\VT-ZARN-ON\n"
                                         "Value: MAIN-Left")
                              .arg(platform::win32::errorText(ERROR_ACCESS_DENIED)));
        QCOMPARE(kept, QStringLiteral("1005"));
    }

    void executableNameIsTheRunningModule() {
        QCOMPARE(platform::qt::QtExecutableName().fileName(),
                 QStringLiteral("test_win32_backend.exe"));
    }

    void versionDataOfTheBuiltProgram() {
        const QString program = QStringLiteral("Z:") + QStringLiteral(ZARN_PROGRAM_PATH);
        const DWORD size = GetFileVersionInfoSizeW(wide(program), nullptr);
        QVERIFY2(size, qPrintable(program));
        QByteArray data(int(size), '\0');
        QVERIFY(GetFileVersionInfoW(wide(program), 0, size, data.data()));

        void *fixed = nullptr;
        UINT length = 0;
        QVERIFY(VerQueryValueW(data.constData(), L"\\", &fixed, &length));
        const auto *info = static_cast<const VS_FIXEDFILEINFO *>(fixed);
        QCOMPARE(info->dwSignature, DWORD(0xFEEF04BD));
        QCOMPARE(info->dwFileVersionMS, DWORD(ZARN_VERSION_MAJOR << 16 | ZARN_VERSION_MINOR));
        QCOMPARE(info->dwFileVersionLS, DWORD(ZARN_VERSION_PATCH << 16));
        QCOMPARE(info->dwFileType, DWORD(VFT_APP));

        QCOMPARE(versionString(data, "FileVersion"), QStringLiteral(ZARN_VERSION_TEXT));
        QCOMPARE(versionString(data, "ProductVersion"), QStringLiteral(ZARN_VERSION_TEXT));
        QCOMPARE(versionString(data, "ProductName"), QStringLiteral(ZARN_PRODUCT_NAME));
        QCOMPARE(versionString(data, "OriginalFilename"), QStringLiteral("VT-ZARN-ON.exe"));

        // The icon a file manager shows beside it.
        const HMODULE module = LoadLibraryExW(wide(program), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        QVERIFY(module);
        const bool hasIcon = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
        FreeLibrary(module);
        QVERIFY(hasIcon);
    }
};

QTEST_MAIN(TestWin32Backend)
#include "test_win32_backend.moc"
