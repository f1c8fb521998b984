#include "platform/linux/session_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <X11/ICE/ICEconn.h>
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <atomic>
#include <byteswap.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

QByteArray address, startupId; // as the session gave them, claimed from the environment

// libICE's default for a broken connection ends the process; the broken connection is seen
// where its messages are read instead.
void keepRunning(IceConn) {}

// The defaults of libICE and libSM for an error the manager reports end the process too; one
// fatal to the connection leaves the manager behind once its message has been handled.
bool brokenByError = false;
void onIceError(IceConn, Bool, int, unsigned long, int, int severity, IcePointer) {
    brokenByError = brokenByError || severity != IceCanContinue;
}
void onSmError(SmcConn, Bool, int, unsigned long, int, int severity, SmPointer) {
    brokenByError = brokenByError || severity != IceCanContinue;
}

enum class Arrival { whole, part };

// Whether the manager's next message has come whole. libICE reads a message to its end, so one
// cut short would hold the program inside that read. The end of the connection counts as whole:
// libICE reports it at once.
Arrival nextMessage(IceConn ice) {
    const int fd = IceConnectionNumber(ice);
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting == 0)
        return Arrival::whole;
    unsigned char header[8]; // opcodes, two bytes of data, the length after it in 8-byte units
    if (waiting < int(sizeof header) ||
        ::recv(fd, header, sizeof header, MSG_PEEK) != ssize_t(sizeof header))
        return Arrival::part;
    std::uint32_t length = 0;
    std::memcpy(&length, header + 4, sizeof length);
    if (ice->swap)
        length = bswap_32(length);
    return std::uint64_t(waiting) - sizeof header >= std::uint64_t(length) * 8 ? Arrival::whole
                                                                               : Arrival::part;
}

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
    SmcConn sm = nullptr; // the event loop's, once registered
    std::function<void()> ended;
    // What the registering thread hands over: the connection or the reason, then done, then a
    // count on the event file.
    SmcConn opened = nullptr;
    char error[256] = {};
    std::atomic<bool> done{false};
    int registered = -1;

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() {
        if (registered >= 0)
            ::close(registered);
    }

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
    : connection_(std::make_shared<Connection>()) {
    connection_->ended = std::move(ended);
    if (address.isEmpty())
        return;
    connection_->registered = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection_->registered < 0) {
        std::fprintf(stderr, "%s: the session manager could not be reached (%s).\n",
                     qPrintable(QCoreApplication::applicationName()), std::strerror(errno));
        return;
    }
    IceSetIOErrorHandler(keepRunning);
    IceSetErrorHandler(onIceError);
    SmcSetErrorHandler(onSmError);
    registering_ =
        std::make_unique<QSocketNotifier>(connection_->registered, QSocketNotifier::Read);
    QObject::connect(registering_.get(), &QSocketNotifier::activated, [this] { takeOver(); });
    // A manager that accepts the connection and never answers would otherwise keep the windows
    // from showing and the program from ending: the registration waits on a thread of its own,
    // which the process leaves behind when it ends first (so the thread keeps copies of what it
    // reads, which outlive the statics).
    std::thread([connection = connection_, address = address, startupId = startupId] {
        const QuietPipe quiet;
        SmcCallbacks callbacks{};
        callbacks.save_yourself.callback = Connection::saveYourself;
        callbacks.die.callback = Connection::die;
        callbacks.die.client_data = connection.get();
        callbacks.save_complete.callback = Connection::nothing;
        callbacks.shutdown_cancelled.callback = Connection::nothing;
        char *id = nullptr;
        // Registered with the id the session started the program with, so the manager knows it
        // as the autostart entry it launched.
        connection->opened = SmcOpenConnection(
            const_cast<char *>(address.constData()), nullptr, SmProtoMajor, SmProtoMinor,
            SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                SmcShutdownCancelledProcMask,
            &callbacks, startupId.isEmpty() ? nullptr : const_cast<char *>(startupId.constData()),
            &id, sizeof connection->error, connection->error);
        std::free(id);
        connection->done.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(connection->registered, &one, sizeof one);
    }).detach();
}

void SessionClient::takeOver() {
    if (!connection_->done.load(std::memory_order_acquire))
        return;
    registering_.reset();
    if (!connection_->opened) {
        std::fprintf(stderr, "%s: the session manager could not be reached (%s).\n",
                     qPrintable(QCoreApplication::applicationName()), connection_->error);
        return;
    }
    connection_->sm = std::exchange(connection_->opened, nullptr);
    const QuietPipe quiet;
    connection_->describe();
    IceConn ice = SmcGetIceConnection(connection_->sm);
    notifier_ = std::make_unique<QSocketNotifier>(IceConnectionNumber(ice), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readMessage(); });
    rest_.setInterval(20);
    QObject::connect(&rest_, &QTimer::timeout, [this] { readMessage(); });
}

void SessionClient::readMessage() {
    IceConn ice = SmcGetIceConnection(connection_->sm);
    switch (nextMessage(ice)) {
    case Arrival::part:
        // The rest of a message a manager writes in pieces follows at once; one that stops
        // partway is gone, and nothing waits inside libICE's read for it.
        if (!rest_.isActive()) {
            notifier_->setEnabled(false);
            partSince_.start();
            rest_.start();
        } else if (partSince_.hasExpired(2000)) {
            leave();
        }
        return;
    case Arrival::whole:
        break;
    }
    if (rest_.isActive()) {
        rest_.stop();
        notifier_->setEnabled(true);
    }
    const QuietPipe quiet;
    brokenByError = false;
    switch (IceProcessMessages(ice, nullptr, nullptr)) {
    case IceProcessMessagesSuccess:
        if (brokenByError)
            leave();
        return;
    case IceProcessMessagesIOError:
        leave();
        return;
    case IceProcessMessagesConnectionClosed:
        // libICE has closed and freed the connection; only the notifier on its socket is left.
        notifier_.reset();
        connection_->sm = nullptr;
        return;
    }
}

// The manager is gone; the session goes on without it.
void SessionClient::leave() {
    rest_.stop();
    notifier_.reset();
    const QuietPipe quiet;
    SmcCloseConnection(std::exchange(connection_->sm, nullptr), 0, nullptr);
}

SessionClient::~SessionClient() {
    rest_.stop();
    notifier_.reset();
    registering_.reset();
    // A registration that finished after the event loop last looked is closed as well; one still
    // waiting is the thread's, and nothing here may touch it.
    if (connection_->done.load(std::memory_order_acquire) && connection_->opened)
        connection_->sm = std::exchange(connection_->opened, nullptr);
    const QuietPipe quiet;
    if (connection_->sm)
        SmcCloseConnection(connection_->sm, 0, nullptr);
}

} // namespace platform
