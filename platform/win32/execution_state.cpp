/*
 * Holds a display and system request from construction to destruction, through a replaceable
 * function.
 */
#include "platform/win32/execution_state.h"

#include <stdexcept>
#include <windows.h>

namespace platform::win32 {

AwakeExecutionState::Set AwakeExecutionState::system() {
    return [](unsigned long state) {
        return static_cast<unsigned long>(SetThreadExecutionState(EXECUTION_STATE(state)));
    };
}

AwakeExecutionState::AwakeExecutionState(Set set) : set_(std::move(set)) {
    if (!set_(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED))
        throw std::runtime_error("Windows refused to keep the display on and the computer awake "
                                 "while the program runs.");
}

AwakeExecutionState::~AwakeExecutionState() {
    // ES_CONTINUOUS alone drops the earlier requirements. Windows keeps them per thread, so
    // destruction belongs on the constructing thread.
    set_(ES_CONTINUOUS);
}

} // namespace platform::win32
