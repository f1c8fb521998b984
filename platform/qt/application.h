#pragma once

#include "platform/backends.h"

#include <QApplication>
#include <functional>

namespace platform::qt {

// The program's one error boundary: an error escaping any event handler is shown by the error
// default, and the program then ends with status 1.
class Application : public QApplication {
public:
    Application(int &argc, char **argv, ErrorDefault &errorDefault);

    bool notify(QObject *receiver, QEvent *event) override;

    // Runs work inside the event loop, under the boundary.
    void post(std::function<void()> work);

    // Closes the windows as their close buttons do, the topmost modal one first: how the end of
    // a session ends the program. Where the toolkit is the session manager's client, its save
    // request comes here too; on Linux the chooser's own client does, at the manager's Die.
    void closeWindows();

    // The display has gone and the toolkit is about to end the process: the windows close at
    // the positions last known, without a frame or a message box; a save that fails is told on
    // standard error.
    void displayLost();

private:
    void fail(const QString &message);

    ErrorDefault &errorDefault_;
    bool displayLost_ = false;
};

// The default for an unhandled error: a message box naming it.
class MessageBoxErrorDefault : public ErrorDefault {
public:
    void report(const QString &message) override;
};

// The program's word on standard error that no display answers, where it cannot start.
void sayNoDisplay(const QString &name);

// The program's life on any system: the toolkit with the message-box default, then, inside the
// event loop, the backends choose() gives and the window start() makes. The window goes before
// the backends, and both before the toolkit.
int runProgram(int argc, char **argv, const QString &name,
               const std::function<std::unique_ptr<Backends>()> &choose, const Start &start);

} // namespace platform::qt
