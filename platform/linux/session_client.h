#pragma once

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

namespace platform {

// The program as a client of the desktop's session manager (XSMP, where SESSION_MANAGER names
// one). Save requests, the first at registration and any checkpoint, are answered at once and
// leave the program running; only the manager's Die, which ends the session, calls ended. A
// session without a manager, or one that goes away, stops answering or stops partway through a
// message, leaves the program as it is.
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
    void takeOver();
    void readMessage();
    void leave();

    std::shared_ptr<Connection> connection_; // shared with the registering thread
    std::unique_ptr<QSocketNotifier> registering_, notifier_;
    QTimer rest_; // looks again for the rest of a message that came in part
    QElapsedTimer partSince_;
};

} // namespace platform
