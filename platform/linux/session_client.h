#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace platform {

// The program as a client of the desktop's session manager (XSMP, where SESSION_MANAGER names
// one). Save requests, the first at registration and any checkpoint, are answered at once and
// leave the program running; only the manager's Die, which ends the session, calls ended. A
// session without a manager, or one that goes away, leaves the program as it is.
class SessionClient {
public:
    // Takes the manager's address and the id the session started the program with out of the
    // environment, before the toolkit starts: the toolkit would otherwise register as a second
    // client, one that takes every save request for a logout, and the id would pass on.
    static void claimEnvironment();

    explicit SessionClient(std::function<void()> ended);
    ~SessionClient();
    SessionClient(const SessionClient &) = delete;
    SessionClient &operator=(const SessionClient &) = delete;

    struct Connection;

private:
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace platform
