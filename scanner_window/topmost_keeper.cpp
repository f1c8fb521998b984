#include "scanner_window/topmost_keeper.h"

using platform::Module1;

TopmostKeeper::TopmostKeeper(IntervalTimer &AlwaysOnTopTimer, Module1 &module1,
                             std::function<std::int32_t()> mainWindowHandle)
    : timer_(AlwaysOnTopTimer), module1_(module1), mainWindowHandle_(std::move(mainWindowHandle)) {}

void TopmostKeeper::setUp() {
    timer_.setEnabled(true);
    timer_.setInterval(1000);
}

void TopmostKeeper::tick() {
    constexpr std::int32_t flags = Module1::SWP_NOSIZE | Module1::SWP_NOMOVE;
    // Results are not looked at: a failed demotion still promotes the main window.
    std::int32_t hWnd = module1_.GetForegroundWindow();
    if (hWnd == mainWindowHandle_())
        return;
    hWnd = module1_.GetForegroundWindow();
    module1_.SetWindowPos(hWnd, Module1::HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    module1_.SetWindowPos(mainWindowHandle_(), Module1::HWND_TOPMOST, 0, 0, 0, 0, flags);
}
