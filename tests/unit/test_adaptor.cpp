// The adaptor beneath the keeper and the double tap: which calls reach the desktop's verbs, with
// which window, and the 32-bit handles it hands out for the desktop's window ids.

#include "platform/adaptor.h"
#include "support/thrown.h"

#include <QSet>
#include <QTest>
#include <QWidget>
#include <stdexcept>

namespace {

using platform::Module1;
using WindowId = platform::Desktop::WindowId;

// Records the verbs; the foreground and our window's id are what the test sets.
class RecordingDesktop : public platform::Desktop {
public:
    WindowId foreground = 0, own = 0;
    bool accepts = true;
    QStringList calls;

    WindowId foregroundWindow() override { return foreground; }
    WindowId windowOf(QWidget &) override { return own; }
    bool setTopmost(WindowId window, bool topmost) override {
        calls << QStringLiteral("%1 %2").arg(topmost ? "promote" : "demote").arg(window);
        return accepts;
    }
    void tapNumLock() override { calls << QStringLiteral("tap"); }
};

constexpr std::int32_t keepsPlace = Module1::SWP_NOSIZE | Module1::SWP_NOMOVE;

} // namespace

class TestAdaptor : public QObject {
    Q_OBJECT

private slots:
    void setWindowPosReachesTheDesktopOnlyForTheTwoBandMoves_data() {
        QTest::addColumn<int>("insertAfter");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("accepts");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("result");
        QTest::newRow("into the band") << -1 << keepsPlace << true << QStringList{"promote 7"} << 1;
        QTest::newRow("out of it") << -2 << keepsPlace << true << QStringList{"demote 7"} << 1;
        QTest::newRow("refused by the desktop")
            << -1 << keepsPlace << false << QStringList{"promote 7"} << 0;
        QTest::newRow("with the no-activate flag too")
            << -1 << (keepsPlace | 0x0010) << true << QStringList{"promote 7"} << 1;
        QTest::newRow("a move") << -1 << int(Module1::SWP_NOSIZE) << true << QStringList{} << 0;
        QTest::newRow("a resize") << -2 << int(Module1::SWP_NOMOVE) << true << QStringList{} << 0;
        QTest::newRow("to the top of its band") << 0 << keepsPlace << true << QStringList{} << 0;
        QTest::newRow("to the bottom") << 1 << keepsPlace << true << QStringList{} << 0;
    }
    void setWindowPosReachesTheDesktopOnlyForTheTwoBandMoves() {
        QFETCH(int, insertAfter);
        QFETCH(int, flags);
        QFETCH(bool, accepts);
        QFETCH(QStringList, calls);
        QFETCH(int, result);
        RecordingDesktop desktop;
        desktop.foreground = 7;
        desktop.accepts = accepts;
        platform::DesktopModule1 module1(desktop);
        const std::int32_t h = module1.GetForegroundWindow();
        QCOMPARE(module1.SetWindowPos(h, insertAfter, 0, 0, 0, 0, flags), result);
        QCOMPARE(desktop.calls, calls);
    }

    void aHandleNeverHandedOutFails() {
        RecordingDesktop desktop;
        platform::DesktopModule1 module1(desktop);
        // No foreground: the null handle, and the demotion the keeper makes on it fails.
        QCOMPARE(module1.GetForegroundWindow(), 0);
        QCOMPARE(module1.SetWindowPos(0, Module1::HWND_NOTOPMOST, 0, 0, 0, 0, keepsPlace), 0);
        QCOMPARE(module1.SetWindowPos(0x1234, Module1::HWND_TOPMOST, 0, 0, 0, 0, keepsPlace), 0);
        QCOMPARE(desktop.calls, QStringList());
    }

    void idsMapToHandlesBothWays_data() {
        QTest::addColumn<QList<WindowId>>("ids");
        QTest::addColumn<QList<std::int32_t>>("handles");
        // Ids that fit are their own handles, as X11 windows and Windows handles are.
        QTest::newRow("ids that fit") << QList<WindowId>{0x00a00007, 0x00c0000b, 0x00a00007}
                                      << QList<std::int32_t>{0x00a00007, 0x00c0000b, 0x00a00007};
        // Others get free handles, from the top down, the same one each time.
        const WindowId wide = 0x7f00'0000'1000, wider = 0x7f00'0000'2000;
        QTest::newRow("ids too wide") << QList<WindowId>{wide, wider, wide}
                                      << QList<std::int32_t>{0x7fffffff, 0x7ffffffe, 0x7fffffff};
        // A handle already given to a wide id is not given again to an id of that value.
        QTest::newRow("an id meeting a handle given out")
            << QList<WindowId>{wide, 0x7fffffff} << QList<std::int32_t>{0x7fffffff, 0x7ffffffe};
    }
    void idsMapToHandlesBothWays() {
        QFETCH(QList<WindowId>, ids);
        QFETCH(QList<std::int32_t>, handles);
        RecordingDesktop desktop;
        platform::DesktopModule1 module1(desktop);
        QWidget window;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // Alternately as the foreground and as our own window: one table for both.
            std::int32_t h;
            if (i % 2) {
                desktop.own = ids[i];
                h = module1.hWnd(window);
            } else {
                desktop.foreground = ids[i];
                h = module1.GetForegroundWindow();
            }
            QCOMPARE(h, handles[i]);
            desktop.calls.clear();
            module1.SetWindowPos(h, Module1::HWND_TOPMOST, 0, 0, 0, 0, keepsPlace);
            QCOMPARE(desktop.calls, QStringList{QStringLiteral("promote %1").arg(ids[i])});
        }
    }

    // Over a long session windows open and close: a Wayland compositor numbers each toplevel
    // afresh, X11 ids are given again only much later, and the toolkit can recreate our native
    // window. Each step's handle reaches its window, the one before no longer reaches any, and
    // the table keeps only what is asked about now.
    void windowsNoLongerAskedAboutAreForgotten_data() {
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<WindowId>("firstId");
        QTest::newRow("toplevels in the foreground") << true << WindowId(0x1'0000'0001);
        QTest::newRow("X11 windows in the foreground") << true << WindowId(0x00a00007);
        QTest::newRow("our window recreated, wide ids") << false << WindowId(0x1'0000'0001);
        QTest::newRow("our window recreated, ids that fit") << false << WindowId(0x00a00007);
    }
    void windowsNoLongerAskedAboutAreForgotten() {
        QFETCH(bool, foreground);
        QFETCH(WindowId, firstId);
        RecordingDesktop desktop;
        platform::DesktopModule1 module1(desktop);
        QWidget window;
        // The other question's answer stays the same throughout.
        desktop.foreground = 0x00c0000b;
        desktop.own = 0x00c0000b;
        const std::int32_t steady =
            foreground ? module1.hWnd(window) : module1.GetForegroundWindow();
        std::int32_t before = 0;
        QSet<std::int32_t> given;
        for (WindowId id = firstId; id < firstId + 10000; ++id) {
            (foreground ? desktop.foreground : desktop.own) = id;
            const std::int32_t h =
                foreground ? module1.GetForegroundWindow() : module1.hWnd(window);
            // Not one a closed window had: a handle kept past its window reaches no other.
            QVERIFY(!given.contains(h));
            given.insert(h);
            desktop.calls.clear();
            QCOMPARE(module1.SetWindowPos(h, Module1::HWND_TOPMOST, 0, 0, 0, 0, keepsPlace), 1);
            QCOMPARE(module1.SetWindowPos(before, Module1::HWND_NOTOPMOST, 0, 0, 0, 0, keepsPlace),
                     0);
            QCOMPARE(module1.SetWindowPos(steady, Module1::HWND_NOTOPMOST, 0, 0, 0, 0, keepsPlace),
                     1);
            QCOMPARE(desktop.calls, (QStringList{QStringLiteral("promote %1").arg(id),
                                                 QStringLiteral("demote %1").arg(0x00c0000b)}));
            QCOMPARE(module1.windowsKnown(), std::size_t(2));
            before = h;
        }
    }

    void destroyedWindowsAreForgotten() {
        RecordingDesktop desktop;
        platform::DesktopModule1 module1(desktop);
        QWidget main;
        desktop.own = 0x1'0000'0001;
        const std::int32_t mainHandle = module1.hWnd(main);
        std::int32_t before = 0;
        for (WindowId id = 0x1'0000'0002; id < 0x1'0000'0002 + 1000; ++id) {
            {
                QWidget about;
                desktop.own = id;
                before = module1.hWnd(about);
                QCOMPARE(module1.windowsKnown(), std::size_t(2));
            }
            QCOMPARE(module1.windowsKnown(), std::size_t(1));
            desktop.calls.clear();
            QCOMPARE(module1.SetWindowPos(before, Module1::HWND_TOPMOST, 0, 0, 0, 0, keepsPlace),
                     0);
            QCOMPARE(
                module1.SetWindowPos(mainHandle, Module1::HWND_TOPMOST, 0, 0, 0, 0, keepsPlace), 1);
            QCOMPARE(desktop.calls, QStringList{"promote 4294967297"});
        }
    }

    // Our window in the foreground is one window with one handle, and stays known while either
    // question still answers it.
    void ourWindowInTheForegroundHasOneHandle() {
        RecordingDesktop desktop;
        platform::DesktopModule1 module1(desktop);
        QWidget window;
        desktop.foreground = desktop.own = 0x1'0000'0001;
        const std::int32_t h = module1.hWnd(window);
        QCOMPARE(module1.GetForegroundWindow(), h);
        QCOMPARE(module1.windowsKnown(), std::size_t(1));
        desktop.foreground = 0;
        QCOMPARE(module1.GetForegroundWindow(), 0);
        QCOMPARE(module1.SetWindowPos(h, Module1::HWND_TOPMOST, 0, 0, 0, 0, keepsPlace), 1);
        QCOMPARE(desktop.calls, QStringList{"promote 4294967297"});
    }

    void theShellSendsOnlyNumLock_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("sent");
        QTest::newRow("Num Lock") << "{NUMLOCK}" << true;
        QTest::newRow("Caps Lock") << "{CAPSLOCK}" << false;
        QTest::newRow("Num Lock twice") << "{NUMLOCK}{NUMLOCK}" << false;
        QTest::newRow("lower case") << "{numlock}" << false;
        QTest::newRow("text") << "abc" << false;
    }
    void theShellSendsOnlyNumLock() {
        QFETCH(QString, keys);
        QFETCH(bool, sent);
        RecordingDesktop desktop;
        platform::DesktopShellFactory shells(desktop);
        const QString error = thrownMessage([&] { shells.create()->SendKeys(keys); });
        QCOMPARE(desktop.calls, sent ? QStringList{"tap"} : QStringList{});
        QVERIFY2(sent ? error.isEmpty() : error.contains('"' + keys + '"'), qPrintable(error));
    }
};

QTEST_MAIN(TestAdaptor)
#include "test_adaptor.moc"
