// What a screen reader is told of the running program, read as a screen reader reads it: through
// the accessibility bus (at-spi) of a session bus of the test's own, once the bus says a screen
// reader is on.

#include "support/atspi.h"
#include "support/x11_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>

using namespace x11test;

namespace {

// One object of the tree as the bus tells it.
struct Node {
    QString service, path, name, description;
    QList<std::pair<uint, QString>> relations; // type, target's path
};

// A session bus with the accessibility bus launcher on it; both ended with the object.
class AccessibilityBuses {
public:
    AccessibilityBuses() {
        session_.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (!session_.waitForStarted(5000) ||
            !waitFor([&] { return session_.canReadLine(); }, 10000))
            throw std::runtime_error("dbus-daemon did not start");
        sessionAddress_ = QString::fromUtf8(session_.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
        // Its bus's socket goes into a runtime folder of the test's own.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        launcher_.setProcessEnvironment(env);
        launcher_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                        {QStringLiteral("--launch-immediately")});
        QDBusConnection session = QDBusConnection::connectToBus(sessionAddress_, sessionAddress_);
        if (!waitFor(
                [&] {
                    return session.interface()
                        ->isServiceRegistered(QStringLiteral("org.a11y.Bus"))
                        .value();
                },
                10000))
            throw std::runtime_error("the accessibility bus launcher did not start");
        const QDBusMessage address = session.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        a11yAddress_ = address.arguments().value(0).toString();
        // As a screen reader says it is on.
        QDBusMessage on = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        on << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
           << QVariant::fromValue(QDBusVariant(true));
        session.call(on);
        // The accessibility bus's own daemon, which the launcher started, is ended by its id.
        a11yDaemon_ = bus().interface()->servicePid(QStringLiteral("org.freedesktop.DBus")).value();
    }
    ~AccessibilityBuses() {
        QDBusConnection::disconnectFromBus(a11yAddress_);
        QDBusConnection::disconnectFromBus(sessionAddress_);
        launcher_.terminate();
        launcher_.waitForFinished(5000);
        if (a11yDaemon_ > 0)
            ::kill(pid_t(a11yDaemon_), SIGTERM);
        session_.kill();
        session_.waitForFinished(5000);
    }

    QString sessionAddress() const { return sessionAddress_; }
    QDBusConnection bus() const {
        return QDBusConnection::connectToBus(a11yAddress_, a11yAddress_);
    }

    // Every object of the application named name, depth first; none while it is not there.
    QList<Node> application(const QString &name) const {
        const atspi::Tree tree(bus());
        for (const atspi::Object &app : tree.children(atspi::root)) {
            if (tree.name(app) != name)
                continue;
            QList<Node> all;
            QList<atspi::Object> todo{app};
            while (!todo.isEmpty() && all.size() < 500) {
                const atspi::Object o = todo.takeFirst();
                Node n{o.first, o.second, tree.name(o), tree.description(o), {}};
                for (const auto &[type, target] : tree.relations(o))
                    n.relations.append({type, target.second});
                all.append(n);
                todo.append(tree.children(o));
            }
            return all;
        }
        return {};
    }

private:
    QTemporaryDir runtime_;
    QProcess session_, launcher_;
    QString sessionAddress_, a11yAddress_;
    uint a11yDaemon_ = 0;
};

const Node *named(const QList<Node> &nodes, const QString &name) {
    for (const Node &n : nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

} // namespace

class TestEndToEndAccessibility : public QObject {
    Q_OBJECT

private slots:
    void aScreenReaderIsToldWhatTheWindowShows() {
        AccessibilityBuses buses;
        XClient x;
        ProgramRun run;
        QProcessEnvironment env = run.process().processEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), buses.sessionAddress());
        run.process().setProcessEnvironment(env);
        const XWindow w = run.startMainWindow(x);
        QVERIFY2(w, "the main window is not on the display");

        // The tree is there once the countdown is in it.
        QList<Node> nodes;
        QVERIFY2(waitFor(
                     [&] {
                         nodes = buses.application(QStringLiteral("VT-ZARN-ON"));
                         return named(nodes, QStringLiteral("Lamp sweep")) != nullptr;
                     },
                     20000),
                 "the program's window is not on the accessibility bus");

        // The countdown is named by its caption, and labelled by it: another object of that
        // name.
        bool labelled = false;
        for (const Node &n : nodes)
            for (const auto &[type, target] : n.relations)
                if (n.name == QStringLiteral("Auto-Beat") && type == atspi::labelledBy)
                    for (const Node &caption : nodes)
                        labelled |= caption.path == target && caption.path != n.path &&
                                    caption.name == QStringLiteral("Auto-Beat");
        QVERIFY2(labelled, "no object named Auto-Beat is labelled by the caption");

        const Node *panel = named(nodes, QStringLiteral("Lamp sweep"));
        for (const char *said : {"red light sweeps", "cyan", "green", "black"})
            QVERIFY2(panel->description.contains(QLatin1String(said)),
                     qPrintable(panel->description));

        // The About window's picture, once the window is open.
        x.click(clientRect(x, w, 1200, 720, 855, 495).center());
        const auto about = x.waitForClient(QStringLiteral("VANTREL - ZARN-ON-V2"));
        QVERIFY(about);
        QVERIFY2(waitFor(
                     [&] {
                         return named(buses.application(QStringLiteral("VT-ZARN-ON")),
                                      QStringLiteral("The lamp panel glowing over a night "
                                                     "horizon")) != nullptr;
                     },
                     20000),
                 "the About window's picture is not named");
        x.closeThroughManager(*about);
        QTRY_VERIFY(!x.viewable(*about));
        x.closeThroughManager(w);
        QCOMPARE(run.waitForExit(), std::optional<int>(0));
    }
};

QTEST_MAIN(TestEndToEndAccessibility)
#include "test_e2e_accessibility.moc"
