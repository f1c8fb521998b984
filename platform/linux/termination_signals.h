#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// SIGTERM (the end of a session, a service manager stopping the program), SIGINT (Ctrl+C in
// its terminal) and SIGHUP (its terminal closed) as a request handled on the event loop, instead
// of the end of the process; a hang-up stays ignored where the program was started ignoring it.
// One per program; the default actions come back when it goes.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

private:
    int pipe_[2];
    std::vector<int> caught_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace platform
