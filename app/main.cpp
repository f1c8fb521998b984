// The composition root: the platform's backends, the main window created, loaded and shown,
// and the event loop until the last window has closed.

#include "platform/backends.h"
#include "product_facts.h"
#include "scanner_window/zarn_on_main.h"

int main(int argc, char **argv) {
    return platform::run(argc, argv, QStringLiteral(ZARN_PROGRAM_NAME), [](platform::Platform &p) {
        auto window = std::make_unique<ZARN_ON_MAIN>(p);
        window->load();
        window->show();
        return window;
    });
}
