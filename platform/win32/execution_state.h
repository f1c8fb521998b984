#pragma once

#include <functional>

namespace platform::win32 {

// Keeps the display on and the system awake while it lives: Windows' own power timeouts can be
// shorter than the beat, and a key tap does not hold off sleep on battery.
class AwakeExecutionState {
public:
    // SetThreadExecutionState's shape: the state asked for in, the one before out (0 when
    // refused).
    using Set = std::function<unsigned long(unsigned long)>;

    // Throws when the system refuses.
    explicit AwakeExecutionState(Set set = system());
    // The system's own timeouts again.
    ~AwakeExecutionState();
    AwakeExecutionState(const AwakeExecutionState &) = delete;
    AwakeExecutionState &operator=(const AwakeExecutionState &) = delete;

    static Set system();

private:
    Set set_;
};

} // namespace platform::win32
