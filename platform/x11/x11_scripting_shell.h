#pragma once

#include "platform/platform.h"

namespace platform::x11 {

// Key taps through the XTest extension on the toolkit's X connection.
class X11ScriptingShellFactory : public ScriptingShellFactory {
public:
    // Throws, saying why, when there is no X11, no XTest or no key for Num Lock.
    std::unique_ptr<ScriptingShell> create() override;
};

} // namespace platform::x11
