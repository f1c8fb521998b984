#pragma once

#include "platform/error.h"

#include <QString>
#include <exception>
#include <functional>

// What work threw, as the error boundary would show it; empty when it threw nothing.
inline QString thrownMessage(const std::function<void()> &work) {
    try {
        work();
    } catch (const std::exception &error) {
        return platform::messageOf(error);
    }
    return {};
}
