#pragma once

// The composition root's one door into the platform: the backends of the system the program
// was built for, chosen for the session it runs in.

#include "platform/platform.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

// One session's backends, owned together.
class Backends {
public:
    virtual ~Backends() = default;
    virtual Platform &platform() = 0;
};

// Creates and shows the program's main window; it lives until the event loop ends.
using Start = std::function<std::unique_ptr<QWidget>(Platform &)>;

// Starts the toolkit, then, inside the event loop and under its one error boundary, chooses the
// backends and runs start; returns the program's exit status. Defined once per target system.
int run(int argc, char **argv, const QString &name, const Start &start);

} // namespace platform
