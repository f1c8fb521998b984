#pragma once

#include "scanner_window/zarn_on_main.h"
#include "support/test_platform.h"

#include <QTest>
#include <memory>

// A main window on the test platform, made afresh for each test function: created, loaded or
// shown and exposed, as far as the test asks. The window goes before the platform it uses.
class MainWindowFixture {
protected:
    enum class Stage { created, loaded, shown };

    std::unique_ptr<TestPlatform> test;
    std::unique_ptr<ZARN_ON_MAIN> window;

    void makeMainWindow(Stage stage) {
        test = std::make_unique<TestPlatform>();
        window = std::make_unique<ZARN_ON_MAIN>(test->platform);
        if (stage == Stage::created)
            return;
        window->load();
        if (stage == Stage::shown) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }
    }
    void dropMainWindow() {
        window.reset();
        test.reset();
    }
};
