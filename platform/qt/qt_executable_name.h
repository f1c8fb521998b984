#pragma once

#include "platform/platform.h"

namespace platform::qt {

// The file name of the running executable.
class QtExecutableName : public ExecutableName {
public:
    QString fileName() override;
};

} // namespace platform::qt
