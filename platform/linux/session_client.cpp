#include "platform/linux/session_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

QByteArray address, startupId; // as the session gave them, claimed from the environment

// libICE's default for a broken connection ends the process; the broken connection is seen
// where its messages are read instead.
void keepRunning(IceConn) {}

// A write to a manager that has closed its end raises SIGPIPE, which would end the program at
// the moment it is saving: held back in this thread while we talk to the manager, then dropped.
class QuietPipe {
public:
    QuietPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~QuietPipe() {
        const timespec now{};
        while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    QuietPipe(const QuietPipe &) = delete;
    QuietPipe &operator=(const QuietPipe &) = delete;

private:
    sigset_t pipe_, before_;
};

} // namespace

struct SessionClient::Connection {
    SmcConn sm = nullptr;
    std::function<void()> ended;

    // What the manager needs of every client. The program is started by its menu entry or the
    // session's autostart, never restored by the manager: a restored copy would be a second one.
    void describe() {
        const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        const passwd *account = getpwuid(getuid());
        const QByteArray user =
            account ? QByteArray(account->pw_name) : QByteArray::number(getuid());
        const QByteArray folder = QDir::currentPath().toLocal8Bit();
        char never = SmRestartNever;
        SmPropValue programValue{int(program.size()), const_cast<char *>(program.data())};
        SmPropValue userValue{int(user.size()), const_cast<char *>(user.data())};
        SmPropValue folderValue{int(folder.size()), const_cast<char *>(folder.data())};
        SmPropValue hintValue{1, &never};
        SmProp props[] = {
            {const_cast<char *>(SmProgram), const_cast<char *>(SmARRAY8), 1, &programValue},
            {const_cast<char *>(SmRestartCommand), const_cast<char *>(SmLISTofARRAY8), 1,
             &programValue},
            {const_cast<char *>(SmCloneCommand), const_cast<char *>(SmLISTofARRAY8), 1,
             &programValue},
            {const_cast<char *>(SmUserID), const_cast<char *>(SmARRAY8), 1, &userValue},
            {const_cast<char *>(SmCurrentDirectory), const_cast<char *>(SmARRAY8), 1, &folderValue},
            {const_cast<char *>(SmRestartStyleHint), const_cast<char *>(SmCARD8), 1, &hintValue},
        };
        SmProp *list[std::size(props)];
        for (std::size_t i = 0; i < std::size(props); ++i)
            list[i] = &props[i];
        SmcSetProperties(sm, int(std::size(list)), list);
    }

    // The windows save what they hold when they close; a save request, shutdown or not, has
    // nothing else to keep, and a logout the user cancels leaves the program as it was.
    static void saveYourself(SmcConn sm, SmPointer, int, Bool, int, Bool) {
        SmcSaveYourselfDone(sm, True);
    }

    static void die(SmcConn, SmPointer self) {
        // Closing the windows may run the event loop; the manager's message is handled first.
        auto ended = static_cast<Connection *>(self)->ended;
        QTimer::singleShot(0, QCoreApplication::instance(), ended);
    }

    static void nothing(SmcConn, SmPointer) {}
};

void SessionClient::claimEnvironment() {
    address = qgetenv("SESSION_MANAGER");
    startupId = qgetenv("DESKTOP_AUTOSTART_ID");
    qunsetenv("SESSION_MANAGER");
    qunsetenv("DESKTOP_AUTOSTART_ID");
}

SessionClient::SessionClient(std::function<void()> ended)
    : connection_(std::make_unique<Connection>()) {
    connection_->ended = std::move(ended);
    if (address.isEmpty())
        return;
    const QuietPipe quiet;
    IceSetIOErrorHandler(keepRunning);
    SmcCallbacks callbacks{};
    callbacks.save_yourself.callback = Connection::saveYourself;
    callbacks.die.callback = Connection::die;
    callbacks.die.client_data = connection_.get();
    callbacks.save_complete.callback = Connection::nothing;
    callbacks.shutdown_cancelled.callback = Connection::nothing;
    char error[256] = {};
    char *id = nullptr;
    // Registered with the id the session started the program with, so the manager knows it as
    // the autostart entry it launched.
    connection_->sm = SmcOpenConnection(
        address.data(), nullptr, SmProtoMajor, SmProtoMinor,
        SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
            SmcShutdownCancelledProcMask,
        &callbacks, startupId.isEmpty() ? nullptr : startupId.data(), &id, sizeof error, error);
    std::free(id);
    if (!connection_->sm) {
        std::fprintf(stderr, "%s: the session manager could not be reached (%s).\n",
                     qPrintable(QCoreApplication::applicationName()), error);
        return;
    }
    connection_->describe();
    IceConn ice = SmcGetIceConnection(connection_->sm);
    notifier_ = std::make_unique<QSocketNotifier>(IceConnectionNumber(ice), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, ice] {
        const QuietPipe quiet;
        if (IceProcessMessages(ice, nullptr, nullptr) != IceProcessMessagesIOError)
            return;
        // The manager is gone; the session goes on without it.
        notifier_->setEnabled(false);
        SmcCloseConnection(std::exchange(connection_->sm, nullptr), 0, nullptr);
    });
}

SessionClient::~SessionClient() {
    notifier_.reset();
    const QuietPipe quiet;
    if (connection_->sm)
        SmcCloseConnection(connection_->sm, 0, nullptr);
}

} // namespace platform
