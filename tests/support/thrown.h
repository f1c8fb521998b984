#pragma once

#include <QString>
#include <exception>
#include <functional>

// What work threw, as the error boundary would show it; empty when it threw nothing.
inline QString thrownMessage(const std::function<void()> &work) {
    try {
        work();
    } catch (const std::exception &error) {
        return QString::fromStdString(error.what());
    }
    return {};
}
