/*
 * Passes key presses and releases, by evdev code, to KWin's fake input, after naming the program
 * and its purpose to the compositor once on construction.
 */
#include "platform/wayland/fake_input.h"

#include "fake-input-client-protocol.h"

#include <QCoreApplication>
#include <wayland-client.h>

namespace platform::wayland {

FakeInput::FakeInput(org_kde_kwin_fake_input *input) : input_(input) {
    org_kde_kwin_fake_input_authenticate(
        input_, QCoreApplication::applicationName().toUtf8().constData(),
        "Taps Num Lock twice every few minutes so the session does not go idle.");
}

FakeInput::~FakeInput() {
    // The constructor took over the proxy, so it is destroyed here.
    org_kde_kwin_fake_input_destroy(input_);
}

void FakeInput::key(std::uint32_t code, bool pressed) {
    org_kde_kwin_fake_input_keyboard_key(
        input_, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

} // namespace platform::wayland
