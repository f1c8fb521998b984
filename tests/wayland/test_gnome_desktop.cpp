// The GNOME desktop on a bus of the test's own: with nothing on it, it says at start what to
// install; with a desktop portal the test plays, what reaches the portal and when.

#include "platform/error.h"
#include "platform/gnome/gnome_desktop.h"
#include "platform/gnome/mutter_idle.h"
#include "platform/gnome/portal_requests.h"
#include "support/no_desktop.h"
#include "support/private_bus.h"
#include "support/test_platform.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <stdexcept>
#include <utility>

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// mutter's idle monitor as the test plays it: idle since the start, reset only by the key events
// the portal delivers.
class FakeIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public:
    explicit FakeIdleMonitor(const QString &address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("monitor"))) {
        bus_.registerObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), this,
                            QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.gnome.Mutter.IdleMonitor"));
        idle_.start();
    }
    ~FakeIdleMonitor() override { QDBusConnection::disconnectFromBus(QStringLiteral("monitor")); }

    void input() {
        since_ = 0;
        idle_.restart();
    }

public slots:
    quint64 GetIdletime() { return quint64(idle_.elapsed()) + since_; }

private:
    QDBusConnection bus_;
    QElapsedTimer idle_;
    quint64 since_ = 600000; // idle for ten minutes when the test begins
};

// GNOME's session manager as the test plays it: on the bus, and nothing more, since the desktop
// only needs one of the two services there.
class FakeSessionManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public:
    explicit FakeSessionManager(const QString &address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("manager"))) {
        bus_.registerObject(QStringLiteral("/org/gnome/SessionManager"), this,
                            QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.gnome.SessionManager"));
    }
    ~FakeSessionManager() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("manager"));
    }

private:
    QDBusConnection bus_;
};

// The portal's remote desktop as the test plays it, on a connection of its own: each call
// written down, each answer given as the test says.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)

public:
    explicit FakePortal(const QString &address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("portal"))) {
        bus_.registerObject(portalPath, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_.unregisterObject(portalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    uint version() const { return portalVersion; }
    uint availableDeviceTypes() const { return 7; } // keyboard, pointer, touchscreen

    uint portalVersion = 1; // from 2 the portal hands out restore tokens

    QStringList calls;     // "CreateSession", ..., "key ff7f 1" for a press of Num Lock
    QString parent;        // the window Start names for the consent dialog
    bool holdKeys = false; // key events wait for answer()
    bool holdStart = false;
    bool refuseNextKey = false;
    FakeIdleMonitor *monitor = nullptr; // told of each key event the portal delivers

    // Answers the oldest key event held.
    void answer() {
        QVERIFY(!heldKeys_.empty());
        bus_.send(heldKeys_.front().createReply());
        heldKeys_.erase(heldKeys_.begin());
    }
    int keysHeld() const { return int(heldKeys_.size()); }

    // The user allows the request that is waiting for consent.
    void allow() {
        QVariantMap results{{QStringLiteral("devices"), 1u}};
        if (portalVersion >= 2)
            results.insert(QStringLiteral("restore_token"), QStringLiteral("kept"));
        respond(heldStart_, results);
    }

    // The desktop ends the session, as when its remote desktop goes away.
    void close() {
        QDBusMessage closed = QDBusMessage::createSignal(
            session_.path(), QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Closed"));
        closed << QVariantMap();
        bus_.send(closed);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &call) {
        calls << QStringLiteral("CreateSession");
        session_ = path(QStringLiteral("session"), call,
                        options.value(QStringLiteral("session_handle_token")).toString());
        return respond(request(call, options),
                       {{QStringLiteral("session_handle"), session_.path()}});
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath &, const QVariantMap &options,
                                  const QDBusMessage &call) {
        calls << QStringLiteral("SelectDevices");
        return respond(request(call, options), {});
    }
    QDBusObjectPath Start(const QDBusObjectPath &, const QString &parentWindow,
                          const QVariantMap &options, const QDBusMessage &call) {
        calls << QStringLiteral("Start");
        parent = parentWindow;
        heldStart_ = request(call, options);
        if (!holdStart)
            allow();
        return heldStart_;
    }
    void NotifyKeyboardKeysym(const QDBusObjectPath &session, const QVariantMap &, int keysym,
                              uint state, const QDBusMessage &call) {
        calls << QStringLiteral("key %1 %2").arg(keysym, 0, 16).arg(state);
        if (session != session_ || std::exchange(refuseNextKey, false)) {
            bus_.send(call.createErrorReply(QDBusError::AccessDenied, "not allowed"));
            return;
        }
        if (monitor)
            monitor->input();
        call.setDelayedReply(true);
        heldKeys_.push_back(call);
        if (!holdKeys)
            answer();
    }

private:
    static QDBusObjectPath path(const QString &kind, const QDBusMessage &call,
                                const QString &token) {
        return QDBusObjectPath(portalPath + '/' + kind + '/' +
                               call.service().mid(1).replace('.', '_') + '/' + token);
    }
    static QDBusObjectPath request(const QDBusMessage &call, const QVariantMap &options) {
        return path(QStringLiteral("request"), call,
                    options.value(QStringLiteral("handle_token")).toString());
    }
    QDBusObjectPath respond(const QDBusObjectPath &request, const QVariantMap &results) {
        QDBusMessage response = QDBusMessage::createSignal(
            request.path(), QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"));
        response << 0u << results;
        bus_.send(response);
        return request;
    }

    QDBusConnection bus_;
    QDBusObjectPath session_, heldStart_;
    std::vector<QDBusMessage> heldKeys_;
};

// Requests as the portal takes them, on its name and path, each answered when the test says.
class FakeRequests : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantrel.Test.Requests")

public:
    explicit FakeRequests(const QString &address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("requests"))) {
        bus_.registerObject(portalPath, this, QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeRequests() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_.unregisterObject(portalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("requests"));
    }

    static QDBusMessage ask() {
        return QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), portalPath,
            QStringLiteral("org.vantrel.Test.Requests"), QStringLiteral("Ask"));
    }

    QStringList requests; // their paths, as asked

    void answer(int request, const QVariantMap &results) {
        QDBusMessage response = QDBusMessage::createSignal(
            requests.at(request), QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"));
        response << 0u << results;
        bus_.send(response);
    }

public slots:
    QDBusObjectPath Ask(const QVariantMap &options, const QDBusMessage &call) {
        requests << portalPath + "/request/" + call.service().mid(1).replace('.', '_') + '/' +
                        options.value(QStringLiteral("handle_token")).toString();
        return QDBusObjectPath(requests.last());
    }

private:
    QDBusConnection bus_;
};

// How many match rules the bus holds for a connection: one is left behind by each signal
// subscription never ended.
int matchRules(const QDBusConnection &connection) {
    QDBusMessage stats = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Debug.Stats"), QStringLiteral("GetConnectionStats"));
    stats << connection.baseService();
    const QDBusMessage reply = connection.call(stats);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return -1;
    return qdbus_cast<QVariantMap>(reply.arguments().value(0))
        .value(QStringLiteral("MatchRules"), -1)
        .toInt();
}

// Settings whose every write fails, as a write-protected file's does.
class RefusingSettings : public platform::SettingsStorage {
public:
    QString read(const QString &, const QString &, const QString &, int defaultValue) override {
        return QString::number(defaultValue);
    }
    void write(const QString &, const QString &, const QString &, const QString &) override {
        throw platform::Error(QStringLiteral("The settings file is read-only."));
    }
    QString location(const QString &, const QString &) override { return QStringLiteral("-"); }
};

const QStringList opened{"CreateSession", "SelectDevices", "Start"};
// A key no layout has, pressed and released once the session starts: the desktop makes the
// session's keyboard then, not with the first tap.
const QStringList wakened{"key 10ffff 1", "key 10ffff 0"};
const QStringList tap{"key ff7f 1", "key ff7f 0"};

} // namespace

class TestGnomeDesktop : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus = std::make_unique<PrivateBus>();
    QString address;
    NoDesktop xwayland;
    Journal journal;
    RecordingSettings settings{journal};

private slots:
    void initTestCase() {
        address = bus->address();
        QVERIFY2(!address.isEmpty(), "no bus of the test's own");
    }
    void cleanupTestCase() { bus.reset(); }
    void init() {
        xwayland.taps = 0;
        xwayland.refuseNext = false;
    }

    void withoutServicesSaysWhatIsMissing() {
        QString error;
        try {
            platform::gnome::GnomeDesktop desktop(xwayland, settings);
        } catch (const std::runtime_error &e) {
            error = QString::fromStdString(e.what());
        }
        QVERIFY2(error.contains("neither the desktop portal") && error.contains("gnome-session"),
                 qPrintable(error));
    }

    // However slowly the portal answers, each key event waits for the answer to the one before:
    // the portal takes each call on a thread of its own, and a release that overtakes its press
    // leaves Num Lock flipped.
    void keysGoOneAtATimeInOrder() {
        FakePortal portal(address);
        portal.holdKeys = true;
        platform::gnome::GnomeDesktop desktop(xwayland, settings);
        QTRY_COMPARE(portal.calls, opened + wakened.mid(0, 1));
        desktop.tapNumLock();
        desktop.tapNumLock();
        const QStringList all = opened + wakened + tap + tap;
        for (qsizetype sent = portal.calls.size(); sent < all.size(); ++sent) {
            QTest::qWait(50); // time for a key that would not wait
            QCOMPARE(portal.keysHeld(), 1);
            portal.answer();
            QTRY_COMPARE(portal.calls, all.mid(0, sent + 1));
        }
        portal.answer();
        QCOMPARE(xwayland.taps, 0);
    }

    // Until the user has allowed the session, taps go to Xwayland, and a double tap begun there
    // ends there, its second tap on time.
    void doubleTapIsNeverSplit() {
        FakePortal portal(address);
        portal.holdStart = true;
        platform::gnome::GnomeDesktop desktop(xwayland, settings);
        QTRY_COMPARE(portal.calls, opened);
        QElapsedTimer gap;
        gap.start();
        desktop.tapNumLock();
        portal.allow();
        QTRY_COMPARE(portal.calls, opened + wakened);
        QTest::qWait(750 - int(gap.elapsed()));
        desktop.tapNumLock();
        QCOMPARE(xwayland.taps, 2);
        desktop.tapNumLock();
        desktop.tapNumLock();
        QTRY_COMPARE(portal.calls, opened + wakened + tap + tap);
        QCOMPARE(xwayland.taps, 2);
    }

    // A double tap cut short leaves the next one whole: an error on the first tap, and the
    // next beat goes the way its first tap goes. A window closed between the taps sends the
    // second at once, which is still the first's.
    void cutShortDoubleTapLeavesTheNextWhole_data() {
        QTest::addColumn<bool>("error");
        QTest::newRow("an error on the first tap") << true;
        QTest::newRow("a window closed between the taps") << false;
    }
    void cutShortDoubleTapLeavesTheNextWhole() {
        QFETCH(bool, error);
        FakePortal portal(address);
        portal.holdStart = true;
        platform::gnome::GnomeDesktop desktop(xwayland, settings);
        QTRY_COMPARE(portal.calls, opened);
        xwayland.refuseNext = error;
        QElapsedTimer beat;
        beat.start();
        try {
            desktop.tapNumLock();
        } catch (const std::runtime_error &) {
            QVERIFY(error);
        }
        if (!error)
            desktop.tapNumLock();
        QCOMPARE(xwayland.taps, error ? 0 : 2);
        portal.allow();
        QTRY_COMPARE(portal.calls, opened + wakened);
        // The next beat, after the gap the pair had.
        QTest::qWait(int(2 * 750 + 100 - beat.elapsed()));
        desktop.tapNumLock();
        desktop.tapNumLock();
        QTRY_COMPARE(portal.calls, opened + wakened + tap + tap);
        QCOMPARE(xwayland.taps, error ? 0 : 2);
    }

    // A session the desktop ends, or one whose taps it refuses, is opened again.
    void lostSessionIsOpenedAgain_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("the desktop closes it") << false;
        QTest::newRow("the portal refuses a tap") << true;
    }
    void lostSessionIsOpenedAgain() {
        QFETCH(bool, refused);
        FakePortal portal(address);
        platform::gnome::GnomeDesktop desktop(xwayland, settings);
        QTRY_COMPARE(portal.calls, opened + wakened);
        QStringList lost = opened + wakened;
        if (refused) {
            portal.refuseNextKey = true;
            desktop.tapNumLock();
            lost += tap.mid(0, 1); // its release is not sent to a session that is gone
        } else {
            portal.close();
        }
        QTRY_COMPARE(portal.calls, lost + opened + wakened);
    }

    // The beat check over the portal: taps the portal takes but mutter never types leave its
    // idle time running, which the program says once, opening the session again; delivered
    // taps say nothing.
    // Where no key of the session's keymap carries Num Lock, that is said, and a new session
    // that could not change it is not asked for.
    void undeliveredTapsAreSaidAndTheSessionOpenedAgain_data() {
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("typable");
        QTest::newRow("delivered") << true << true;
        QTest::newRow("taken but never typed") << false << true;
        QTest::newRow("no key carries Num Lock") << false << false;
    }
    void undeliveredTapsAreSaidAndTheSessionOpenedAgain() {
        QFETCH(bool, delivered);
        QFETCH(bool, typable);
        FakePortal portal(address);
        FakeIdleMonitor monitor(address);
        if (delivered)
            portal.monitor = &monitor;
        platform::gnome::GnomeDesktop desktop(xwayland, settings);
        desktop.onNumLockTypable([typable] { return typable; });
        platform::gnome::MutterIdleWatch idle;
        QStringList told;
        platform::CheckedDesktop checked(desktop, desktop, &idle);
        checked.onLimitation([&](const QString &text) { told << text; });
        QTRY_COMPARE(portal.calls, opened + wakened);
        checked.tapNumLock();
        QTest::qWait(100); // the first tap's time to arrive
        checked.tapNumLock();
        const QStringList beat = opened + wakened + tap + tap;
        if (delivered) {
            QTRY_COMPARE(portal.calls, beat);
            QTest::qWait(300);
            QCOMPARE(portal.calls, beat);
            QCOMPARE(told, QStringList());
            return;
        }
        QTRY_COMPARE(told.size(), 1);
        QVERIFY2(told.first().contains("did not see the last Num Lock taps"),
                 qPrintable(told.first()));
        if (!typable) {
            QVERIFY2(told.first().contains("no key of GNOME's keyboard layout carries Num Lock"),
                     qPrintable(told.first()));
            QTest::qWait(300);
            QCOMPARE(portal.calls, beat);
            return;
        }
        // The tap under way ends first: Num Lock ends as it began if the desktop did type it.
        QTRY_COMPARE(portal.calls, beat + opened + wakened);
        QCOMPARE(xwayland.taps, 0);
    }

    // Requests pending together each get their own answer, in whatever order the portal gives
    // them.
    void pendingRequestsEachGetTheirOwnAnswer() {
        FakeRequests portal(address);
        platform::gnome::PortalRequests requests(QDBusConnection::sessionBus());
        QStringList answers;
        requests.refused = [&](uint code) { answers << QStringLiteral("refused %1").arg(code); };
        requests.failed = [&](const QDBusError &e) { answers << "failed " + e.message(); };
        for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")})
            requests.send(FakeRequests::ask(), {}, [&answers, name](const QVariantMap &results) {
                answers << name + ' ' + results.value(QStringLiteral("n")).toString();
            });
        QTRY_COMPARE(portal.requests.size(), 2);
        portal.answer(1, {{QStringLiteral("n"), 2}});
        QTRY_COMPARE(answers, QStringList{"second 2"});
        portal.answer(0, {{QStringLiteral("n"), 1}});
        QTRY_COMPARE(answers, (QStringList{"second 2", "first 1"}));
        // Each answer is taken once.
        portal.answer(0, {{QStringLiteral("n"), 1}});
        QTest::qWait(200);
        QCOMPARE(answers.size(), 2);
    }

    // A request answered, or one whose call failed, leaves no subscription on the bus: a
    // portal that fails again and again would otherwise fill the bus's rules for the program.
    void requestsLeaveNoSubscriptionBehind_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("answered") << false;
        QTest::newRow("the call failed") << true;
    }
    void requestsLeaveNoSubscriptionBehind() {
        QFETCH(bool, fails);
        FakeRequests portal(address);
        platform::gnome::PortalRequests requests(QDBusConnection::sessionBus());
        int failures = 0, answers = 0;
        requests.refused = [](uint) {};
        requests.failed = [&](const QDBusError &) { ++failures; };
        const int before = matchRules(QDBusConnection::sessionBus());
        QVERIFY2(before >= 0, "the bus does not count its match rules");
        QDBusMessage call = FakeRequests::ask();
        if (fails)
            call = QDBusMessage::createMethodCall(call.service(), call.path(), call.interface(),
                                                  QStringLiteral("Missing"));
        requests.send(call, {}, [&](const QVariantMap &) { ++answers; });
        if (fails) {
            QTRY_COMPARE(failures, 1);
        } else {
            QTRY_COMPARE(portal.requests.size(), 1);
            portal.answer(0, {});
            QTRY_COMPARE(answers, 1);
        }
        QCOMPARE(matchRules(QDBusConnection::sessionBus()), before);
    }

    // The consent dialog is attached to the program's window, as the portal names an X11 one.
    void theConsentDialogBelongsToOurWindow() {
        struct OneWindow : NoDesktop {
            WindowId windowOf(QWidget &) override { return 0x2a00005; }
        } ours;
        QWidget window;
        window.show();
        FakePortal portal(address);
        platform::gnome::GnomeDesktop desktop(ours, settings);
        QTRY_COMPARE(portal.calls, opened + wakened);
        QCOMPARE(portal.parent, QStringLiteral("x11:2a00005"));
    }

    // A restore token the settings cannot keep, as with a write-protected file, is said as what
    // the desktop keeps from the program; the taps go on through the portal the user allowed.
    void aRestoreTokenNotKeptIsSaid() {
        FakePortal portal(address);
        portal.portalVersion = 2;
        RefusingSettings refusing;
        platform::gnome::GnomeDesktop desktop(xwayland, refusing);
        QTRY_COMPARE(portal.calls, opened + wakened);
        QTRY_VERIFY2(desktop.limitation().contains("could not be kept for the next start") &&
                         desktop.limitation().contains("The settings file is read-only."),
                     qPrintable(desktop.limitation()));
        desktop.tapNumLock();
        desktop.tapNumLock();
        QTRY_COMPARE(portal.calls, opened + wakened + tap + tap);
        QCOMPARE(xwayland.taps, 0);
    }

    // A portal that comes on the bus after the start, as at login, is used then: until it
    // comes the taps go to Xwayland (the session manager, held apart, keeps the session from
    // idling meanwhile), which is the desktop's limitation until then.
    void portalArrivingLaterIsUsed() {
        FakeSessionManager manager(address);
        platform::gnome::GnomeDesktop desktop(xwayland, settings);
        QStringList told;
        desktop.onLimitation([&](const QString &text) { told << text; });
        desktop.tapNumLock();
        desktop.tapNumLock();
        QCOMPARE(xwayland.taps, 2);
        QTRY_VERIFY2(desktop.limitation().contains("this session has no desktop portal"),
                     qPrintable(desktop.limitation()));
        FakePortal portal(address);
        QTRY_COMPARE(portal.calls, opened + wakened);
        desktop.tapNumLock();
        desktop.tapNumLock();
        QTRY_COMPARE(portal.calls, opened + wakened + tap + tap);
        QCOMPARE(xwayland.taps, 2);
        // Nothing is kept from the program once the portal takes the taps.
        QCOMPARE(desktop.limitation(), QString());
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.last(), QString());
    }
};

QTEST_MAIN(TestGnomeDesktop)
#include "test_gnome_desktop.moc"
