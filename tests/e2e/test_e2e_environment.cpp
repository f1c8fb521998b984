// The program in the environment a desktop gives it: a command line it does not take, no
// display at all, no runtime folder, the end of the session, a window manager that offers
// minimise, none at all.

#include "support/x11_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace x11test;

namespace {

// The close a window manager sends when its close button is pressed.
void deleteWindow(const XClient &x, XWindow window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(x.atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.display(), window, False, NoEventMask, &event);
    x.sync();
}

// A top-level window found without a window manager's client list.
XWindow topLevel(const XClient &x, const QString &title) {
    XWindow found = 0;
    waitFor([&] {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(x.display(), x.root(), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i)
            if (x.title(children[i]).contains(title) && x.viewable(children[i]))
                found = children[i];
        if (children)
            XFree(children);
        return found != 0;
    });
    return found;
}

// An X server of the test's own, with no window manager on it.
class BareDisplay {
public:
    BareDisplay() {
        server_.start("Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (server_.waitForReadyRead(10000))
            name_ = ':' + QString::fromLatin1(server_.readLine().trimmed());
    }
    ~BareDisplay() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    QString name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// A session manager of the test's own (XSMP over ICE) for one client: what a desktop's session
// runs, asking its programs to save themselves when the user logs out.
class SessionManager {
public:
    SessionManager() {
        char error[256] = "";
        // A client that ends is no error here, nor is writing to its closed connection.
        IceSetIOErrorHandler([](IceConn) {});
        // Nor is the client's answer to bytes a test sent it on purpose.
        IceSetErrorHandler([](IceConn, Bool, int, unsigned long, int, int, IcePointer) {});
        oldPipeHandler_ = std::signal(SIGPIPE, SIG_IGN);
        if (!SmsInitialize("test", "1", newClient, this, acceptAnyHost, sizeof error, error) ||
            !IceListenForConnections(&count_, &listeners_, sizeof error, error))
            return;
        for (int i = 0; i < count_; ++i)
            IceSetHostBasedAuthProc(listeners_[i], acceptAnyHost);
        char *ids = IceComposeNetworkIdList(count_, listeners_);
        address_ = QString::fromLatin1(ids);
        std::free(ids);
    }
    ~SessionManager() {
        if (client_)
            SmsCleanUp(client_);
        for (IceConn c : connections_) {
            IceSetShutdownNegotiation(c, False);
            IceCloseConnection(c);
        }
        if (listeners_)
            IceFreeListenObjs(count_, listeners_);
        std::signal(SIGPIPE, oldPipeHandler_);
    }
    QString address() const { return address_; }
    bool registered() const { return registered_; }

    // Accepts the client and handles its messages until done() or ms pass.
    bool serve(const std::function<bool()> &done, int ms) {
        return waitFor(
            [&] {
                pump();
                return done();
            },
            ms);
    }
    // The client's answers to save requests so far.
    int savesDone() const { return savesDone_; }

    // What a manager sends: a save request (at registration, a checkpoint, a logout), the end of
    // a logout someone cancelled, the end of the session.
    void saveYourself(int type, bool shutdown) {
        SmsSaveYourself(client_, type, shutdown, SmInteractStyleAny, False);
        IceFlush(SmsGetIceConnection(client_));
    }
    void shutdownCancelled() {
        SmsShutdownCancelled(client_);
        IceFlush(SmsGetIceConnection(client_));
    }
    void die() {
        SmsDie(client_);
        IceFlush(SmsGetIceConnection(client_));
    }
    // Bytes as they are, whatever they mean.
    void sendRaw(const QByteArray &bytes) {
        const auto written = ::write(IceConnectionNumber(SmsGetIceConnection(client_)),
                                     bytes.data(), std::size_t(bytes.size()));
        QCOMPARE(written, ssize_t(bytes.size()));
    }

private:
    static Bool acceptAnyHost(char *) { return True; }

    static Status newClient(SmsConn conn, SmPointer data, unsigned long *mask,
                            SmsCallbacks *callbacks, char **) {
        auto *self = static_cast<SessionManager *>(data);
        self->client_ = conn;
        *callbacks = {};
        callbacks->register_client.callback = [](SmsConn c, SmPointer d, char *previous) -> Status {
            static_cast<SessionManager *>(d)->registered_ = true;
            std::free(previous);
            char *id = SmsGenerateClientID(c);
            const Status replied = SmsRegisterClientReply(c, id);
            std::free(id);
            return replied;
        };
        callbacks->interact_request.callback = [](SmsConn c, SmPointer, int) { SmsInteract(c); };
        callbacks->interact_done.callback = [](SmsConn, SmPointer, Bool) {};
        callbacks->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool,
                                                       Bool) {};
        callbacks->save_yourself_phase2_request.callback = [](SmsConn c, SmPointer) {
            SmsSaveYourselfPhase2(c);
        };
        callbacks->save_yourself_done.callback = [](SmsConn, SmPointer d, Bool) {
            ++static_cast<SessionManager *>(d)->savesDone_;
        };
        callbacks->close_connection.callback = [](SmsConn, SmPointer, int count, char **reasons) {
            SmFreeReasons(count, reasons);
        };
        callbacks->set_properties.callback = [](SmsConn, SmPointer, int count, SmProp **props) {
            for (int i = 0; i < count; ++i)
                SmFreeProperty(props[i]);
            std::free(props);
        };
        callbacks->delete_properties.callback = [](SmsConn, SmPointer, int count, char **names) {
            for (int i = 0; i < count; ++i)
                std::free(names[i]);
            std::free(names);
        };
        callbacks->get_properties.callback = [](SmsConn c, SmPointer) {
            SmsReturnProperties(c, 0, nullptr);
        };
        for (auto *field :
             {&callbacks->register_client.manager_data, &callbacks->interact_request.manager_data,
              &callbacks->interact_done.manager_data,
              &callbacks->save_yourself_request.manager_data,
              &callbacks->save_yourself_phase2_request.manager_data,
              &callbacks->save_yourself_done.manager_data,
              &callbacks->close_connection.manager_data, &callbacks->set_properties.manager_data,
              &callbacks->delete_properties.manager_data, &callbacks->get_properties.manager_data})
            *field = data;
        *mask = (1L << 10) - 1; // every callback above
        return 1;
    }

    void pump() {
        std::vector<pollfd> fds;
        for (int i = 0; i < count_; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners_[i]), POLLIN, 0});
        for (IceConn c : connections_)
            fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 0) <= 0)
            return;
        const std::size_t open = connections_.size();
        for (int i = 0; i < count_; ++i)
            if (fds[std::size_t(i)].revents & POLLIN) {
                IceAcceptStatus status;
                if (IceConn c = IceAcceptConnection(listeners_[i], &status))
                    connections_.push_back(c);
            }
        for (std::size_t i = 0; i < open; ++i)
            if (fds[std::size_t(count_) + i].revents & (POLLIN | POLLHUP))
                IceProcessMessages(connections_[i], nullptr, nullptr);
    }

    int count_ = 0;
    IceListenObj *listeners_ = nullptr;
    QString address_;
    std::vector<IceConn> connections_;
    SmsConn client_ = nullptr;
    bool registered_ = false;
    int savesDone_ = 0;
    void (*oldPipeHandler_)(int) = SIG_DFL;
};

// A manager that is wedged or stopped: the kernel accepts the connection and takes what is
// written, and nothing ever answers.
class SilentManager {
public:
    SilentManager() {
        path_ = folder_.filePath("manager");
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        std::strncpy(name.sun_path, QFile::encodeName(path_).constData(), sizeof name.sun_path - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&name), sizeof name) != 0 ||
            ::listen(fd_, 4) != 0)
            path_.clear();
    }
    ~SilentManager() { ::close(fd_); }
    SilentManager(const SilentManager &) = delete;
    SilentManager &operator=(const SilentManager &) = delete;
    QString address() const {
        return path_.isEmpty() ? QString() : "local/" + QSysInfo::machineHostName() + ":" + path_;
    }

private:
    QTemporaryDir folder_;
    QString path_;
    int fd_ = -1;
};

// An ICE message header: opcodes, two bytes of data, then the length of what follows in 8-byte
// units, in this machine's byte order (the one the client was told at connection setup).
QByteArray iceHeader(quint8 major, quint8 minor, quint16 data, quint32 length) {
    QByteArray header(8, '\0');
    header[0] = char(major);
    header[1] = char(minor);
    std::memcpy(header.data() + 2, &data, sizeof data);
    std::memcpy(header.data() + 4, &length, sizeof length);
    return header;
}

} // namespace

class TestEndToEndEnvironment : public QObject {
    Q_OBJECT

private slots:
    void theToolkitsOptionsDoNotAct() {
        QTemporaryFile styleSheet;
        QVERIFY(styleSheet.open());
        styleSheet.write("* { background: #ff00ff; }");
        styleSheet.close();
        XClient x;
        ProgramRun run;
        run.start({"-platform", "offscreen", "-stylesheet", styleSheet.fileName()});
        const XWindow w = run.waitForMainWindow(x);
        QVERIFY2(w, "the main window is not on the display");
        // The window's own background, right of the About button.
        QTRY_VERIFY(grabScreen().pixelColor(clientPoint(x, w, 2115, 900)) != QColor(0, 0, 0));
        QVERIFY(grabScreen().pixelColor(clientPoint(x, w, 2115, 900)) != QColor(255, 0, 255));
        x.closeThroughManager(w);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
    }

    // The program's sentence alone: none of the toolkit's lines about the display or its
    // platform plugin before it.
    void noDisplayEndsWithAMessage_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("said");
        QTest::newRow("DISPLAY not set") << QString() << QStringLiteral("DISPLAY is not set");
        // A display number no server holds.
        int free = 900;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)) ||
               QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(free)))
            ++free;
        const QString none = QStringLiteral(":%1").arg(free);
        QTest::newRow("nothing answers on DISPLAY")
            << none << QStringLiteral("DISPLAY is \"%1\"").arg(none);
    }
    void noDisplayEndsWithAMessage() {
        QFETCH(QString, display);
        QFETCH(QString, said);
        ProgramRun run;
        QProcessEnvironment env = run.process().processEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        run.process().setProcessEnvironment(env);
        run.process().setProcessChannelMode(QProcess::SeparateChannels);
        run.start();
        QCOMPARE(run.waitForExit(), std::optional<int>(1));
        QCOMPARE(QString::fromLocal8Bit(run.process().readAllStandardError()),
                 QStringLiteral("VT-ZARN-ON cannot start: no display could be opened for its "
                                "window (%1).\n")
                     .arg(said));
        QCOMPARE(run.readSettings(), QString());
    }

    // A root shell of a console or su has no runtime folder; the program needs none and says
    // nothing about it.
    void withoutARuntimeFolderNothingIsSaid() {
        XClient x;
        ProgramRun run;
        QProcessEnvironment env = run.process().processEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        run.process().setProcessEnvironment(env);
        run.process().setProcessChannelMode(QProcess::SeparateChannels);
        const XWindow w = run.startMainWindow(x);
        QVERIFY2(w, "the main window is not on the display");
        x.closeThroughManager(w);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        QCOMPARE(QString::fromLocal8Bit(run.process().readAllStandardError()), QString());
    }

    void theEndOfTheSessionClosesTheWindows_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("aboutOpen");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGHUP (the terminal closed)") << SIGHUP << false;
        QTest::newRow("SIGTERM with the About window open") << SIGTERM << true;
    }
    void theEndOfTheSessionClosesTheWindows() {
        QFETCH(int, signal);
        QFETCH(bool, aboutOpen);
        XClient x;
        ProgramRun run;
        // Numbers in a form the saves write differently, so a rewritten file shows the unload
        // steps ran (a move just before the signal could still be on its way to the program).
        run.writeSettings("[General]\nABOUT-Left=06300\nABOUT-Top=02400\nMAIN-Left=07500\n"
                          "MAIN-Top=04500\n");
        run.start();
        const XWindow w = run.waitForMainWindow(x);
        QVERIFY(w);
        QTRY_COMPARE(x.frameGeometry(w).topLeft(), QPoint(500, 300));
        QTRY_VERIFY(lampRow(x, w).contains('R')); // running: it has seen its frame by now
        if (aboutOpen) {
            x.click(clientRect(x, w, 1200, 720, 855, 495).center());
            const auto about = x.waitForClient("VANTREL - ZARN-ON-V2");
            QVERIFY(about);
            QTRY_COMPARE(x.frameGeometry(*about).topLeft(), QPoint(420, 160));
        }
        ::kill(pid_t(run.process().processId()), signal);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        // Each unload step rewrote its keys; where a window stands is for the position tests (one
        // just mapped may not know its frame yet when the signal comes).
        const QString settings = run.readSettings();
        const QString about = aboutOpen ? "[1-9]\\d*" : "0\\d+";
        QVERIFY2(QRegularExpression("^\\[General\\]\nABOUT-Left=" + about + "\nABOUT-Top=" + about +
                                    "\nMAIN-Left=7500\nMAIN-Top=4500\n$")
                     .match(settings)
                     .hasMatch(),
                 qPrintable(settings));
    }

    // What the session manager sends, one step after another; only the end of the session
    // closes the window. A logout is a save request with the shutdown flag, then Die, unless
    // someone cancels it.
    void onlyTheEndOfTheSessionClosesTheWindow_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("ends");
        QTest::newRow("the save request at registration") << QStringList{"save"} << false;
        QTest::newRow("checkpoints") << QStringList{"save", "checkpoint", "checkpoint"} << false;
        QTest::newRow("a cancelled logout")
            << QStringList{"save", "logout save", "cancelled"} << false;
        QTest::newRow("a logout") << QStringList{"save", "logout save", "die"} << true;
        QTest::newRow("die alone") << QStringList{"die"} << true;
    }
    void onlyTheEndOfTheSessionClosesTheWindow() {
        QFETCH(QStringList, steps);
        QFETCH(bool, ends);
        SessionManager manager;
        QVERIFY2(!manager.address().isEmpty(), "no session manager of the test's own");
        XClient x;
        ProgramRun run;
        QProcessEnvironment env = run.process().processEnvironment();
        env.insert("SESSION_MANAGER", manager.address());
        run.process().setProcessEnvironment(env);
        run.writeSettings("[General]\nMAIN-Left=07500\nMAIN-Top=04500\n");
        run.start();
        QVERIFY2(manager.serve([&] { return manager.registered(); }, 10000),
                 "the program did not register with the session manager");
        const XWindow w = run.waitForMainWindow(x);
        QVERIFY(w);
        QTRY_VERIFY(lampRow(x, w).contains('R'));
        int saves = 0;
        for (const QString &step : steps) {
            if (step == "save" || step == "checkpoint" || step == "logout save") {
                manager.saveYourself(step == "checkpoint" ? SmSaveBoth : SmSaveLocal,
                                     step == "logout save");
                QVERIFY2(manager.serve([&] { return manager.savesDone() > saves; }, 10000),
                         qPrintable("no answer to " + step));
                ++saves;
            } else if (step == "cancelled") {
                manager.shutdownCancelled();
            } else {
                manager.die();
            }
        }
        if (!ends) {
            // Given time to end, which it must not take.
            manager.serve([] { return false; }, 1500);
            QCOMPARE(run.process().state(), QProcess::Running);
            QVERIFY(x.viewable(w));
            QTRY_VERIFY(lampRow(x, w).contains('R'));
            x.closeThroughManager(w);
        }
        QVERIFY(
            manager.serve([&] { return run.process().state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        QCOMPARE(run.readSettings(), "[General]\nMAIN-Left=7500\nMAIN-Top=4500\n");
    }

    // A session manager that misbehaves is left behind: the windows show and sweep on, and the
    // end of the session still ends the program as it should.
    void aManagerThatMisbehavesIsLeftBehind_data() {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("accepts and never answers") << false << QByteArray();
        // 64 bytes of a message promising 136.
        QTest::newRow("stops partway through a message")
            << true << iceHeader(0x7f, 1, 0, 16) + QByteArray(56, '\xab');
        QTest::newRow("sends a whole message it does not know")
            << true << iceHeader(0x7f, 1, 0, 7) + QByteArray(56, '\xab');
        // ICE's error message (major 0, minor 0), its class IceBadMajor, fatal to the connection.
        QTest::newRow("reports an error fatal to the connection")
            << true << iceHeader(0, 0, 0, 1) + QByteArray("\0\x02\0\0\0\0\0\0", 8);
    }
    void aManagerThatMisbehavesIsLeftBehind() {
        QFETCH(bool, answers);
        QFETCH(QByteArray, after);
        SilentManager silent;
        SessionManager manager;
        const QString address = answers ? manager.address() : silent.address();
        QVERIFY2(!address.isEmpty(), "no session manager of the test's own");
        XClient x;
        ProgramRun run;
        QProcessEnvironment env = run.process().processEnvironment();
        env.insert("SESSION_MANAGER", address);
        run.process().setProcessEnvironment(env);
        run.writeSettings("[General]\nMAIN-Left=07500\nMAIN-Top=04500\n");
        run.start();
        if (answers) {
            QVERIFY2(manager.serve([&] { return manager.registered(); }, 10000),
                     "the program did not register with the session manager");
            manager.sendRaw(after);
        }
        const XWindow w = run.waitForMainWindow(x);
        QVERIFY2(w, "the main window did not show");
        // The sweep goes on: the lit lamp moves again and again (a step is 100 ms; a busy
        // machine may make this test's own looks late, never the steps fewer).
        QStringList seen;
        QVERIFY2(manager.serve(
                     [&] {
                         const QString row = lampRow(x, w);
                         if (seen.isEmpty() || seen.last() != row)
                             seen << row;
                         return seen.size() > 4;
                     },
                     10000),
                 qPrintable("the lamps stood still: " + seen.join(' ')));
        ::kill(pid_t(run.process().processId()), SIGTERM);
        QVERIFY(
            manager.serve([&] { return run.process().state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        QCOMPARE(run.readSettings(), "[General]\nMAIN-Left=7500\nMAIN-Top=4500\n");
    }

    // The X server ends under the program (it died, or the session ended without a logout):
    // the window's position last known is saved all the same, or, where the save fails, that
    // is said on standard error, since no message box can show.
    void theDisplaysEndSavesThePosition_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("saved") << true;
        QTest::newRow("the save fails") << false;
    }
    void theDisplaysEndSavesThePosition() {
        QFETCH(bool, writable);
        auto display = std::make_unique<BareDisplay>();
        QVERIFY2(!display->name().isEmpty(), "no X server of the test's own");
        ProgramRun run;
        QProcessEnvironment env = run.process().processEnvironment();
        env.insert("DISPLAY", display->name());
        run.process().setProcessEnvironment(env);
        run.process().setProcessChannelMode(QProcess::SeparateChannels);
        run.writeSettings("[General]\nMAIN-Left=1500\nMAIN-Top=3000\n");
        run.start();
        {
            XClient x(display->name());
            const XWindow w = topLevel(x, "ZARN-ON-V2");
            QVERIFY(w);
            // No window manager: the move is the server's at once, and the program's too.
            XMoveWindow(x.display(), w, 300, 200);
            x.sync();
            QTRY_COMPARE(x.clientGeometry(w).topLeft(), QPoint(300, 200));
            QTest::qWait(500);
        }
        const QString folder = QFileInfo(run.settingsFile()).path();
        if (!writable) {
            // Where the settings folder was, a file: no save can go there.
            QVERIFY(QDir(folder).removeRecursively());
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        display.reset();
        QCOMPARE(run.waitForExit(), std::optional<int>(1));
        const QString errors = QString::fromLocal8Bit(run.process().readAllStandardError());
        if (writable) {
            QCOMPARE(run.readSettings(), "[General]\nMAIN-Left=4500\nMAIN-Top=3000\n");
        } else {
            QVERIFY2(errors.contains("VT-ZARN-ON: The setting \"MAIN-Left\" could not be saved"),
                     qPrintable(errors));
            QFile::remove(folder);
        }
    }

    // A plain X11 session has only the server's screen saver, here set to start after one idle
    // second: it stays off while the program runs, and comes on once it has ended.
    void theScreenSaverIsHeldOffWhileTheProgramRuns() {
        XClient x;
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        XGetScreenSaver(x.display(), &timeout, &interval, &blanking, &exposures);
        XSetScreenSaver(x.display(), 1, 0, DefaultBlanking, DefaultExposures);
        const auto saverOn = [&] {
            XScreenSaverInfo *info = XScreenSaverAllocInfo();
            XScreenSaverQueryInfo(x.display(), x.root(), info);
            const bool on = info->state == ScreenSaverOn;
            XFree(info);
            return on;
        };
        const auto wake = [&] {
            XResetScreenSaver(x.display());
            x.sync();
        };
        ProgramRun run;
        const XWindow w = run.startMainWindow(x);
        QVERIFY(w);
        wake();
        QVERIFY2(!waitFor(saverOn, 4000), "the screen saver came on under the program");
        x.closeThroughManager(w);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        wake();
        const bool cameOn = waitFor(saverOn, 4000);
        XSetScreenSaver(x.display(), timeout, interval, blanking, exposures);
        wake();
        QVERIFY2(cameOn, "the screen saver did not come on once the program had ended");
    }

    void aMinimisedWindowComesBackWhereItWas() {
        XClient x;
        ProgramRun run;
        run.writeSettings("[General]\nMAIN-Left=4500\nMAIN-Top=3000\n");
        run.start();
        const XWindow w = run.waitForMainWindow(x);
        QVERIFY(w);
        const QRect frame(300, 200, 153, 116);
        QTRY_COMPARE(x.frameGeometry(w), frame);
        // The manager hides it, then the program undoes that at once.
        XSelectInput(x.display(), w, StructureNotifyMask);
        x.minimise(w);
        QStringList seen;
        QVERIFY(waitFor([&] {
            while (XPending(x.display())) {
                XEvent event;
                XNextEvent(x.display(), &event);
                if (event.type == UnmapNotify || event.type == MapNotify)
                    seen << (event.type == UnmapNotify ? "unmapped" : "mapped");
            }
            return seen == QStringList{"unmapped", "mapped"};
        }));
        const auto state = x.property(w, "WM_STATE");
        QVERIFY(!state.empty());
        QCOMPARE(state.front(), (unsigned long)NormalState);
        QVERIFY(!x.atomNames(w, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"));
        QTRY_COMPARE(x.frameGeometry(w), frame);
        QTRY_VERIFY(lampRow(x, w).count('R') == 1);
        x.closeThroughManager(w);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        QVERIFY(run.readSettings().contains("MAIN-Left=4500\nMAIN-Top=3000\n"));
    }

    // Started through nohup, the program is to outlive its terminal.
    void aProgramStartedIgnoringHangUpsKeepsRunning() {
        XClient x;
        ProgramRun run;
        const auto testsOwn = std::signal(SIGHUP, SIG_IGN); // what the child inherits
        run.start();
        std::signal(SIGHUP, testsOwn);
        const XWindow w = run.waitForMainWindow(x);
        QVERIFY(w);
        QTRY_VERIFY(lampRow(x, w).contains('R'));
        ::kill(pid_t(run.process().processId()), SIGHUP);
        QCOMPARE(run.waitForExit(1000), std::nullopt);
        ::kill(pid_t(run.process().processId()), SIGTERM);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
    }

    void aMaximisedWindowComesBackWhereItWas_data() {
        QTest::addColumn<bool>("about");
        QTest::newRow("main window") << false;
        QTest::newRow("About window") << true;
    }
    void aMaximisedWindowComesBackWhereItWas() {
        QFETCH(bool, about);
        XClient x;
        ProgramRun run;
        const QString stored =
            "[General]\nABOUT-Left=6300\nABOUT-Top=2400\nMAIN-Left=4500\nMAIN-Top=3000\n";
        run.writeSettings(stored);
        run.start();
        const XWindow main = run.waitForMainWindow(x);
        QVERIFY(main);
        XWindow w = main;
        if (about) {
            QTRY_VERIFY(lampRow(x, main).contains('R'));
            x.click(clientRect(x, main, 1200, 720, 855, 495).center());
            const auto shown = x.waitForClient("VANTREL - ZARN-ON-V2");
            QVERIFY(shown);
            w = *shown;
        }
        const QPoint corner = about ? QPoint(420, 160) : QPoint(300, 200);
        QTRY_COMPARE(x.frameGeometry(w).topLeft(), corner);
        const QRect frame = x.frameGeometry(w);
        XSelectInput(x.display(), w, StructureNotifyMask);
        x.maximise(w);
        // The manager maximises it (the window is made the screen's size), then the program
        // undoes that.
        QVERIFY(waitFor([&] {
            bool filled = false;
            while (XPending(x.display())) {
                XEvent event;
                XNextEvent(x.display(), &event);
                filled |= event.type == ConfigureNotify && event.xconfigure.width > 1000;
            }
            return filled;
        }));
        QTRY_VERIFY(!x.atomNames(w, "_NET_WM_STATE").join(' ').contains("MAXIMIZED"));
        QTRY_COMPARE(x.frameGeometry(w), frame);
        if (about) {
            x.closeThroughManager(w);
            QTRY_VERIFY(!x.viewable(w));
        }
        x.closeThroughManager(main);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        QCOMPARE(run.readSettings(), stored);
    }

    void withoutAWindowManagerNoFrameIsAllowedFor() {
        BareDisplay display;
        QVERIFY2(!display.name().isEmpty(), "no X server of the test's own");
        XClient x(display.name());
        ProgramRun run;
        QProcessEnvironment env = run.process().processEnvironment();
        env.insert("DISPLAY", display.name());
        run.process().setProcessEnvironment(env);
        const QString stored = "[General]\nMAIN-Left=1500\nMAIN-Top=3000\n";
        run.writeSettings(stored);
        for (int start = 0; start < 2; ++start) {
            run.start();
            const XWindow w = topLevel(x, "ZARN-ON-V2");
            QVERIFY(w);
            // The outer measures are the window's own: no frame.
            QTRY_COMPARE(x.clientGeometry(w), QRect(100, 200, 153, 115));
            deleteWindow(x, w);
            QCOMPARE(run.waitForExit(), std::optional<int>(0));
            QCOMPARE(run.readSettings(), stored);
        }
    }
};

QTEST_MAIN(TestEndToEndEnvironment)
#include "test_e2e_environment.moc"
