// The desktop's idle inhibitors against services the test plays on a bus of its own: each held
// while the program runs and released with the cookie it gave, taken again from a service that
// ends and comes back, and what a refusal or an ended service keeps from the program said.

#include "platform/linux/idle_inhibitor.h"
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <memory>
#include <mutex>

namespace {

// One of the desktop's inhibitor services as the test plays it, on a connection and a thread
// of its own (the inhibitor waits for the answer to its release): every call written down,
// Inhibit answered with a cookie of its own or refused.
class PlayedService : public QDBusVirtualObject {
public:
    PlayedService(QThread &thread, const QString &address, const QString &service,
                  const QString &path, uint firstCookie, bool refuses)
        : connection_(QStringLiteral("played %1 %2").arg(service).arg(firstCookie)),
          bus_(QDBusConnection::connectToBus(address, connection_)), service_(service),
          cookie_(firstCookie), refuses_(refuses) {
        moveToThread(&thread);
        bus_.registerVirtualObject(path, this);
        bus_.registerService(service);
    }
    ~PlayedService() override { end(); }

    // The service ends, as when its process is killed: its name leaves the bus, and the next
    // row starts without it.
    void end() {
        if (!bus_.isConnected())
            return;
        bus_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(connection_);
        const auto *names = QDBusConnection::sessionBus().interface();
        QDeadlineTimer gone(10000);
        while (names && names->isServiceRegistered(service_) && !gone.hasExpired())
            QThread::msleep(5);
    }

    // "Inhibit" and "Uninhibit 7", as they came.
    QStringList calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        const std::lock_guard lock(mutex_);
        if (message.member() == QLatin1String("Inhibit")) {
            calls_ << QStringLiteral("Inhibit");
            connection.send(refuses_ ? message.createErrorReply(QDBusError::AccessDenied,
                                                                QStringLiteral("not allowed"))
                                     : message.createReply(cookie_++));
        } else {
            calls_ << message.member() + ' ' + message.arguments().value(0).toString();
            connection.send(message.createReply());
        }
        return true;
    }

private:
    QString connection_;
    QDBusConnection bus_;
    QString service_;
    uint cookie_;
    bool refuses_;
    mutable std::mutex mutex_;
    QStringList calls_;
};

struct Service {
    QString name, path, release;
};
const Service gnome{"org.gnome.SessionManager", "/org/gnome/SessionManager", "Uninhibit"};
const Service screenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                          "UnInhibit"};

} // namespace

Q_DECLARE_METATYPE(Service)

class TestIdleInhibitor : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus = std::make_unique<PrivateBus>();
    QString address;
    QThread played;

    void services() {
        QTest::addColumn<Service>("service");
        QTest::newRow("GNOME's session manager") << gnome;
        QTest::newRow("the screen saver") << screenSaver;
    }

private slots:
    void initTestCase() {
        address = bus->address();
        QVERIFY2(!address.isEmpty(), "no bus of the test's own");
        played.start();
    }
    void cleanupTestCase() {
        played.quit();
        played.wait();
        bus.reset();
    }

    // Held while the inhibitor lives, released with the service's own cookie as it ends.
    void heldAndReleased_data() { services(); }
    void heldAndReleased() {
        QFETCH(Service, service);
        PlayedService served(played, address, service.name, service.path, 7, false);
        QStringList told;
        {
            platform::IdleInhibitor inhibitor([&](const QString &said) { told << said; });
            QTRY_COMPARE(served.calls(), QStringList{"Inhibit"});
        }
        QCOMPARE(served.calls(), (QStringList{"Inhibit", service.release + " 7"}));
        QCOMPARE(told, QStringList());
    }

    // A service that ends and comes back (restarted, or replaced) has forgotten the hold: the
    // new one is asked, the end is said until then, and the new one's cookie is released, never
    // the old one's.
    void aServiceThatComesBackIsAskedAgain_data() { services(); }
    void aServiceThatComesBackIsAskedAgain() {
        QFETCH(Service, service);
        auto first =
            std::make_unique<PlayedService>(played, address, service.name, service.path, 7, false);
        QStringList told;
        auto inhibitor =
            std::make_unique<platform::IdleInhibitor>([&](const QString &said) { told << said; });
        QTRY_COMPARE(first->calls(), QStringList{"Inhibit"});
        first->end();
        QTRY_COMPARE(told.size(), 1);
        QVERIFY2(told.last().contains("has ended"), qPrintable(told.last()));
        PlayedService second(played, address, service.name, service.path, 40, false);
        QTRY_COMPARE(second.calls(), QStringList{"Inhibit"});
        QTRY_COMPARE(told.size(), 2);
        QCOMPARE(told.last(), QString());
        inhibitor.reset();
        QCOMPARE(second.calls(), (QStringList{"Inhibit", service.release + " 40"}));
        QCOMPARE(first->calls(), QStringList{"Inhibit"});
    }

    // A service that comes on the bus after the start is asked then; one that refuses is said
    // as what the desktop keeps from the program.
    void aLaterServiceIsAskedAndARefusalSaid_data() { services(); }
    void aLaterServiceIsAskedAndARefusalSaid() {
        QFETCH(Service, service);
        QStringList told;
        platform::IdleInhibitor inhibitor([&](const QString &said) { told << said; });
        QTest::qWait(100);
        PlayedService refusing(played, address, service.name, service.path, 1, true);
        QTRY_COMPARE(refusing.calls(), QStringList{"Inhibit"});
        QTRY_COMPARE(told.size(), 1);
        QVERIFY2(told.last().contains("not allowed"), qPrintable(told.last()));
    }
};

QTEST_MAIN(TestIdleInhibitor)
#include "test_idle_inhibitor.moc"
