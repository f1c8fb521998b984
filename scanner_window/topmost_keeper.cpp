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
    // The handle is read first and again for the promotion: the toolkit can recreate the
    // native window, and a failed read ends the tick before any system call.
    const std::int32_t hWnd = mainWindowHandle_();
    if (module1_.GetForegroundWindow() == hWnd)
        return;
    // Results are not looked at: a failed demotion still promotes the main window.
    module1_.SetWindowPos(module1_.GetForegroundWindow(), Module1::HWND_NOTOPMOST, 0, 0, 0, 0,
                          flags);
    module1_.SetWindowPos(mainWindowHandle_(), Module1::HWND_TOPMOST, 0, 0, 0, 0, flags);
}
