#pragma once

#include "platform/platform.h"

namespace platform::x11 {

// Key taps through the XTest extension on the toolkit's X connection, synced, so a tap has
// reached the server when SendKeys returns.
class X11ScriptingShellFactory : public ScriptingShellFactory {
public:
    // Throws, saying why, when there is no X11 or no XTest; the shell's SendKeys throws when
    // the keyboard has no key for Num Lock or the server refuses the key.
    std::unique_ptr<ScriptingShell> create() override;
};

} // namespace platform::x11
