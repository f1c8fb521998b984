// The session bus at start-up: with none, the program starts without having libdbus try to
// launch one; a bus named by the variable or at the runtime folder's standard place is the one
// the program connects to (the screen reader's view goes through it).

#include "support/x11_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTest>
#include <csignal>

using namespace x11test;

namespace {

// A private bus listening at path, ended with the object.
class SessionBus {
public:
    explicit SessionBus(const QString &path) : address_(QStringLiteral("unix:path=") + path) {
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--address=") + address_});
        if (!daemon_.waitForStarted(5000) || !waitFor([&] { return QFile::exists(path); }))
            throw std::runtime_error("dbus-daemon did not start");
    }
    ~SessionBus() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QString address() const { return address_; }
    // As when its process is stopped (SIGSTOP) or wedged: connections are accepted, nothing
    // answers.
    void stop() { ::kill(pid_t(daemon_.processId()), SIGSTOP); }

    // The process ids of the bus's clients.
    QList<uint> clientPids() const {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, address_);
        QList<uint> pids;
        for (const QString &name : bus.interface()->registeredServiceNames().value())
            if (name.startsWith(':'))
                pids << bus.interface()->servicePid(name).value();
        QDBusConnection::disconnectFromBus(address_);
        return pids;
    }

private:
    QString address_;
    QProcess daemon_;
};

enum class Bus { none, atRuntimeFolder, inVariable };

} // namespace

class TestEndToEndSessionBus : public QObject {
    Q_OBJECT

private slots:
    void startUp_data() {
        QTest::addColumn<Bus>("bus");
        // What the variable says at the start ("bus": the private bus's address).
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("launches"); // libdbus runs dbus-launch
        QTest::newRow("no bus") << Bus::none << QString() << false;
        // What the program would do without its setting; shows the probe sees a launch.
        QTest::newRow("autolaunch asked for") << Bus::none << "autolaunch:" << true;
        QTest::newRow("bus at the runtime folder") << Bus::atRuntimeFolder << QString() << false;
        QTest::newRow("bus in the variable") << Bus::inVariable << "bus" << false;
    }
    void startUp() {
        QFETCH(Bus, bus);
        QFETCH(QString, variable);
        QFETCH(bool, launches);
        if (bus == Bus::none && (QFile::exists(QStringLiteral("/usr/bin/dbus-launch")) ||
                                 !(QFile::exists(QStringLiteral("/etc/machine-id")) ||
                                   QFile::exists(QStringLiteral("/var/lib/dbus/machine-id")))))
            QSKIP("libdbus would start a real bus here, or cannot autolaunch (no machine id): a "
                  "stand-in dbus-launch cannot tell whether a launch is tried");

        // A dbus-launch of the test's own, found through PATH, leaves a mark when run.
        QTemporaryDir bin, runtime, elsewhere;
        const QString mark = bin.filePath(QStringLiteral("launched"));
        QFile launcher(bin.filePath(QStringLiteral("dbus-launch")));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        launcher.write("#!/bin/sh\ntouch \"" + QFile::encodeName(mark) + "\"\nexit 1\n");
        launcher.close();
        launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile(runtime.path())
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        std::optional<SessionBus> daemon;
        if (bus == Bus::atRuntimeFolder)
            daemon.emplace(runtime.filePath(QStringLiteral("bus")));
        if (bus == Bus::inVariable) {
            daemon.emplace(elsewhere.filePath(QStringLiteral("bus")));
            variable = daemon->address();
        }

        XClient x;
        ProgramRun run;
        QProcessEnvironment env = run.process().processEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!variable.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), variable);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("PATH"), bin.path() + ':' + env.value(QStringLiteral("PATH")));
        run.process().setProcessEnvironment(env);
        QVERIFY(run.startMainWindow(x));

        if (daemon) {
            const uint pid = uint(run.process().processId());
            QTRY_VERIFY(daemon->clientPids().contains(pid));
        }
        // The bus is asked for before the window maps; a launch would have left its mark.
        if (launches)
            QTRY_VERIFY(QFile::exists(mark));
        else
            QVERIFY(!QFile::exists(mark));
        QCOMPARE(run.process().state(), QProcess::Running);
    }

    // A bus that is stopped keeps the first window waiting no longer than the program's own
    // look at it: the program says so and runs without the bus, and ends as it should.
    void aStoppedBusKeepsNoWindowWaiting() {
        QTemporaryDir folder;
        SessionBus daemon(folder.filePath(QStringLiteral("bus")));
        daemon.stop();
        XClient x;
        ProgramRun run;
        QProcessEnvironment env = run.process().processEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon.address());
        run.process().setProcessEnvironment(env);
        run.process().setProcessChannelMode(QProcess::SeparateChannels);
        QVERIFY2(run.startMainWindow(x), "the main window did not show");
        ::kill(pid_t(run.process().processId()), SIGTERM);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
        const QString errors = QString::fromLocal8Bit(run.process().readAllStandardError());
        QVERIFY2(errors.contains("the session bus (" + daemon.address() + ") does not answer"),
                 qPrintable(errors));
    }
};

QTEST_MAIN(TestEndToEndSessionBus)
#include "test_e2e_session_bus.moc"
