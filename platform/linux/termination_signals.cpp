#include "platform/linux/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace platform {
namespace {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t signalled = -1; // the pipe's write end, for the handler

void onSignal(int) {
    // Only what a signal handler may do: one byte into the pipe the event loop watches.
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(signalled, "!", 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> handler) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("The termination signals could not be watched: ") +
                                 std::strerror(errno) + ".");
    signalled = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, handler] {
        char drained[16];
        while (::read(pipe_[0], drained, sizeof drained) > 0) {
        }
        handler();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int s : handled) {
        // A program started with hang-ups ignored (nohup) outlives its terminal, as asked.
        struct sigaction before {};
        ::sigaction(s, nullptr, &before);
        if (s == SIGHUP && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s, &action, nullptr);
        caught_.push_back(s);
    }
}

TerminationSignals::~TerminationSignals() {
    for (const int s : caught_)
        std::signal(s, SIG_DFL);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

} // namespace platform
