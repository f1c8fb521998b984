#pragma once

#include "platform/wayland/key_input.h"

struct org_kde_kwin_fake_input;

namespace platform::wayland {

// KWin's fake input: keys go through the session's own keyboard and keymap, by keycode.
class FakeInput : public KeyInput {
public:
    explicit FakeInput(org_kde_kwin_fake_input *input);
    ~FakeInput() override;

    void key(std::uint32_t code, bool pressed) override;

private:
    org_kde_kwin_fake_input *input_;
};

} // namespace platform::wayland
