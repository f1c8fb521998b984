// The topmost keeper's tick on the offscreen platform: which calls it makes, in which order and
// with which values, for each answer the foreground query can give.

#include "scanner_window/zarn_on_main.h"
#include "support/main_window_fixture.h"

#include <QTest>
#include <QWindow>
#include <stdexcept>

namespace {

constexpr std::int32_t other = 0x00a00007, third = 0x00c0000b;

} // namespace

class TestTopmostKeeper : public QObject, MainWindowFixture {
    Q_OBJECT

    std::int32_t mainHandle() const { return std::int32_t(window->winId()); }

    // The foreground query answers these in turn ("main" is the main window's handle), then 0.
    void script(const QStringList &answers) {
        test->module1.foreground = [this, answers, next = 0]() mutable {
            const QString a = answers.value(next++, QStringLiteral("0"));
            return a == QLatin1String("main") ? mainHandle() : a.toInt(nullptr, 0);
        };
    }
    QStringList expanded(QStringList calls) const {
        calls.replaceInStrings(QStringLiteral("main"), QString::number(mainHandle()));
        return calls;
    }

private slots:
    void init() {
        makeMainWindow(Stage::shown);
        test->module1.calls.clear();
    }
    void cleanup() { dropMainWindow(); }

    void tick_data() {
        QTest::addColumn<QStringList>("foreground");
        QTest::addColumn<QStringList>("calls");
        const QString query = QStringLiteral("GetForegroundWindow");
        const QString promote = QStringLiteral("SetWindowPos(main,-1,0,0,0,0,3)");
        const auto demote = [](std::int32_t h) {
            return QStringLiteral("SetWindowPos(%1,-2,0,0,0,0,3)").arg(h);
        };

        QTest::newRow("main window in the foreground")
            << QStringList{"main", "0x00a00007"} << QStringList{query};
        QTest::newRow("another window") << QStringList{"0x00a00007", "0x00a00007"}
                                        << QStringList{query, query, demote(other), promote};
        // The demotion fails on the null handle; the promotion still follows.
        QTest::newRow("no foreground window")
            << QStringList{"0", "0"} << QStringList{query, query, demote(0), promote};
        // Compared with the first answer, the second is demoted.
        QTest::newRow("switched to a third window between the queries")
            << QStringList{"0x00a00007", "0x00c0000b"}
            << QStringList{query, query, demote(third), promote};
        QTest::newRow("switched to the main window between the queries")
            << QStringList{"0x00a00007", "main"}
            << QStringList{query, query, QStringLiteral("SetWindowPos(main,-2,0,0,0,0,3)"),
                           promote};
    }
    void tick() {
        QFETCH(QStringList, foreground);
        QFETCH(QStringList, calls);
        script(foreground);

        test->clock.advance(999);
        QCOMPARE(test->module1.calls, QStringList());
        test->clock.advance(1);
        QCOMPARE(test->module1.calls, expanded(calls));
        // No state carries over: the next second is a tick of its own.
        script(foreground);
        test->module1.calls.clear();
        test->clock.advance(1000);
        QCOMPARE(test->module1.calls, expanded(calls));
    }

    void theHandleIsReadAfreshAtEachTick() {
        script({"main"});
        test->clock.advance(1000);
        const std::int32_t before = mainHandle();

        // The toolkit recreates the native window, as a change of window flags does.
        window->hide();
        window->windowHandle()->destroy();
        window->show();
        QVERIFY(mainHandle() != before);

        test->module1.calls.clear();
        script({"main"});
        test->clock.advance(1000);
        QCOMPARE(test->module1.calls, QStringList{"GetForegroundWindow"});

        test->module1.calls.clear();
        script({QString::number(before), QString::number(before)});
        test->clock.advance(1000);
        QCOMPARE(test->module1.calls,
                 expanded({"GetForegroundWindow", "GetForegroundWindow",
                           QStringLiteral("SetWindowPos(%1,-2,0,0,0,0,3)").arg(before),
                           "SetWindowPos(main,-1,0,0,0,0,3)"}));
    }

    void aFailedHandleReadEndsTheTickBeforeAnySystemCall() {
        // The handle read fails, as the toolkit's may.
        test->module1.handle = [](QWidget &) -> std::int32_t {
            throw std::runtime_error("the window has no handle");
        };
        window = std::make_unique<ZARN_ON_MAIN>(test->platform);
        window->load();
        script({"0x00a00007", "0x00a00007"});
        test->module1.calls.clear();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test->clock.advance(1000));
        QCOMPARE(test->module1.calls, QStringList());
    }
};

QTEST_MAIN(TestTopmostKeeper)
#include "test_topmost_keeper.moc"
