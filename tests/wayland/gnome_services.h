#pragma once

// The GNOME desktop's services as the tests start them on the session's buses, and what the
// tests ask of them.

#include "support/x11_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <stdexcept>

namespace gnometest {

inline QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

inline QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                         const QString &method, const QVariantList &args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    return bus().call(message);
}

inline bool named(const QString &name, int ms = 20000) {
    return x11test::waitFor([&] { return bus().interface()->isServiceRegistered(name); }, ms);
}

// One of the desktop's services, started by the test on the session's buses, ended by its PID.
// Its standard error goes to errorFile where one is given.
class Service {
public:
    Service(const QString &program, const QStringList &args, const QString &name,
            const QStringList &env = {}, const QString &errorFile = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &pair : env)
            environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(errorFile.isEmpty() ? QProcess::ForwardedChannels
                                                           : QProcess::ForwardedOutputChannel);
        if (!errorFile.isEmpty())
            process_.setStandardErrorFile(errorFile);
        process_.start(program, args);
        if (!named(name))
            throw std::runtime_error(qPrintable(name + " did not come on the bus"));
    }
    ~Service() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    QProcess &process() { return process_; }

private:
    QProcess process_;
};

const QString sessionManager = QStringLiteral("org.gnome.SessionManager");
const QString sessionManagerPath = QStringLiteral("/org/gnome/SessionManager");

// gnome-session with a session of the tests' own, which needs no other component. With a log,
// it writes there what it starts and how each ends (its debug output), and what those write.
inline std::unique_ptr<Service> startSessionManager(const QStringList &env = {},
                                                    const QString &log = {}) {
    // Unset, the data folders are the XDG default ones, where GSettings finds its schemas.
    const QString data = qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    QStringList args{"--builtin", "--disable-acceleration-check", "--session=zarn-test"};
    if (!log.isEmpty())
        args << QStringLiteral("--debug");
    return std::make_unique<Service>(
        QStringLiteral("/usr/libexec/gnome-session-binary"), args, sessionManager,
        QStringList{"XDG_DATA_DIRS=" ZARN_GNOME_DATA ":" + data} + env, log);
}

inline QVariant sessionManagerProperty(const QString &interface, const QString &path,
                                       const QString &name) {
    const QDBusMessage reply =
        call(sessionManager, path, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {interface, name});
    return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
}

inline uint inhibitedActions() {
    return sessionManagerProperty(sessionManager, sessionManagerPath,
                                  QStringLiteral("InhibitedActions"))
        .toUInt();
}

} // namespace gnometest
