#include "platform/gnome/gnome_desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <deque>
#include <stdexcept>
#include <utility>

namespace platform::gnome {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString sessionManager = QStringLiteral("org.gnome.SessionManager");
constexpr uint keyboardDevice = 1;
constexpr uint numLockKeysym = 0xff7f;
constexpr uint unmappedKeysym = 0x10ffff; // U+FFFF, never a character
constexpr uint released = 0, pressed = 1;
// Kept until the user revokes it (restore tokens came with version 2).
constexpr uint persistUntilRevoked = 2;

bool onBus(const QDBusConnection &bus, const QString &service) {
    const auto *names = bus.interface();
    return names && (names->isServiceRegistered(service) ||
                     names->activatableServiceNames().value().contains(service));
}

} // namespace

// The portal's remote desktop session, opened at start on the session bus's one connection,
// which holds it for the program's life.
class GnomeDesktop::Portal : public QObject {
    Q_OBJECT

public:
    explicit Portal(SettingsStorage &settings)
        : bus_(QDBusConnection::sessionBus()), settings_(settings) {
        const bool portal = bus_.isConnected() && onBus(bus_, portalService);
        // The session manager is only asked for where there is no portal to use.
        if (!portal && !(bus_.isConnected() && onBus(bus_, sessionManager)))
            throw std::runtime_error(
                "This GNOME session lets the program give it no key input and cannot be kept "
                "from idling: the session bus has neither the desktop portal (Debian: "
                "xdg-desktop-portal and xdg-desktop-portal-gnome) nor GNOME's session "
                "manager (gnome-session).");
        // A portal that comes on the bus later, as at login while it is still being started,
        // is used then.
        connect(&arrivals_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            if (session_.isEmpty() && !opening_)
                open();
        });
        if (portal)
            open();
        else
            inhibit(QStringLiteral("this session has no desktop portal"));
    }

    // The session the desktop no longer serves, though it never said it was closed, is closed
    // and opened again.
    // A tap under way is finished first, so Num Lock ends as it began if the desktop did type
    // it after all.
    void renew() {
        if (!keys_.empty()) {
            renewAfterKeys_ = true;
            return;
        }
        if (!session_.isEmpty()) {
            bus_.call(QDBusMessage::createMethodCall(
                          portalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                          QStringLiteral("Close")),
                      QDBus::NoBlock);
            started_ = true; // opened again as a session the desktop ended
            closed();
        }
    }

    bool ready() const { return !session_.isEmpty() && started_; }

    // The window never waits on the portal. A tap the portal refuses or leaves unanswered (its
    // backend lost the session) has the session opened again, which asks the user again.
    void tap() {
        key(numLockKeysym, pressed);
        key(numLockKeysym, released);
    }

    std::function<void(const QString &)> told;

private slots:
    void properties(const QDBusMessage &reply) {
        opening_ = false;
        const QVariantMap values = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        version_ = values.value(QStringLiteral("version")).toUInt();
        if (!(values.value(QStringLiteral("AvailableDeviceTypes")).toUInt() & keyboardDevice))
            return inhibit(QStringLiteral("the desktop portal offers no remote keyboard"));
        const QVariantMap options{
            {QStringLiteral("session_handle_token"), QStringLiteral("zarn%1").arg(++requests_)}};
        request(method(remoteDesktop, QStringLiteral("CreateSession")), options,
                [this](const QVariantMap &results) {
                    session_ = results.value(QStringLiteral("session_handle")).toString();
                    bus_.connect(portalService, session_,
                                 QStringLiteral("org.freedesktop.portal.Session"),
                                 QStringLiteral("Closed"), this, SLOT(closed()));
                    selectDevices();
                });
    }

    // A request's handle; its answer comes as the Response signal.
    void called(const QDBusMessage &) {}

    void failed(const QDBusError &error) {
        opening_ = false;
        inhibit(
            QStringLiteral("the desktop portal's remote desktop failed (%1)").arg(error.message()));
    }

    void response(uint code, const QVariantMap &results) {
        bus_.disconnect(portalService, pending_, QStringLiteral("org.freedesktop.portal.Request"),
                        QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
        pending_.clear();
        const auto then = std::move(answered_); // it may make the next request
        if (code != 0)
            return inhibit(code == 1 ? QStringLiteral("the user did not allow remote interaction")
                                     : QStringLiteral("the desktop portal did not open its "
                                                      "remote desktop session"));
        then(results);
    }

    // The desktop ended the session: one it had started is opened again, one the user refused
    // stays closed.
    void closed() {
        bus_.disconnect(portalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                        QStringLiteral("Closed"), this, SLOT(closed()));
        session_.clear();
        renewAfterKeys_ = false;
        if (std::exchange(started_, false))
            open();
    }

    void inhibited(const QDBusMessage &) {
        if (told)
            told(QStringLiteral("GNOME takes no key input from the program (%1): the session is "
                                "kept from idling without key input, and the Num Lock taps reach "
                                "only the programs running through Xwayland.")
                     .arg(reason_));
    }

private:
    QDBusMessage method(const QString &interface, const QString &name) const {
        return QDBusMessage::createMethodCall(portalService, portalPath, interface, name);
    }

    QDBusMessage onSession(const QString &name) const {
        return method(remoteDesktop, name) << QDBusObjectPath(session_);
    }

    // One key event at a time: the portal takes each call on a thread of its own, so a release
    // sent before the press is answered can reach the desktop first.
    void key(uint keysym, uint state) {
        keys_.push_back({keysym, state});
        if (keys_.size() == 1)
            sendKey();
    }

    void sendKey() {
        if (session_.isEmpty()) { // the session they were for is gone
            keys_.clear();
            return;
        }
        QDBusMessage call = onSession(QStringLiteral("NotifyKeyboardKeysym"));
        call << QVariantMap() << int(keys_.front().keysym) << keys_.front().state;
        auto *answer = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
        connect(answer, &QDBusPendingCallWatcher::finished, this,
                [this, session = session_](QDBusPendingCallWatcher *answered) {
                    answered->deleteLater();
                    keys_.pop_front();
                    if (answered->isError() && session == session_) {
                        keys_.clear();
                        return closed();
                    }
                    if (!keys_.empty())
                        sendKey();
                    else if (std::exchange(renewAfterKeys_, false))
                        renew();
                });
    }

    void open() {
        opening_ = true;
        QDBusMessage call = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("GetAll"));
        call << remoteDesktop;
        bus_.callWithCallback(call, this, SLOT(properties(QDBusMessage)), SLOT(failed(QDBusError)));
    }

    void selectDevices() {
        QVariantMap options{{QStringLiteral("types"), keyboardDevice}};
        if (version_ >= 2) {
            options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
            const QString token = restoreToken();
            if (!token.isEmpty())
                options.insert(QStringLiteral("restore_token"), token);
        }
        request(onSession(QStringLiteral("SelectDevices")), options, [this](const QVariantMap &) {
            // No parent window the portal could know.
            request(onSession(QStringLiteral("Start")) << QString(), {},
                    [this](const QVariantMap &results) { started(results); });
        });
    }

    void started(const QVariantMap &results) {
        started_ = true;
        // mutter makes the session's keyboard with its first key event, and what that event does
        // can be lost in the making (the first tap left Num Lock as it was). A key no layout has
        // makes it and reaches no window.
        key(unmappedKeysym, pressed);
        key(unmappedKeysym, released);
        const QString token = results.value(QStringLiteral("restore_token")).toString();
        if (!token.isEmpty())
            settings_.write(QCoreApplication::applicationName(), tokenSection, tokenKey, token);
    }

    QString restoreToken() {
        const QString token =
            settings_.read(QCoreApplication::applicationName(), tokenSection, tokenKey, 0);
        return token == QLatin1String("0") ? QString() : token;
    }

    // A portal request, its options last: its Response, on the path its token names, goes to
    // then.
    void request(QDBusMessage call, QVariantMap options,
                 std::function<void(const QVariantMap &)> then) {
        const QString token = QStringLiteral("zarn%1").arg(++requests_);
        options.insert(QStringLiteral("handle_token"), token);
        call << options;
        // Subscribed before the call, so an answer that comes at once is not missed.
        pending_ = portalPath + QStringLiteral("/request/") +
                   bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) +
                   QLatin1Char('/') + token;
        bus_.connect(portalService, pending_, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
        answered_ = std::move(then);
        bus_.callWithCallback(call, this, SLOT(called(QDBusMessage)), SLOT(failed(QDBusError)));
    }

    // Without key input only the session manager's idle inhibitor, which the session holds for
    // the program's life, keeps the session awake; said once told has a listener.
    void inhibit(const QString &reason) {
        reason_ = reason;
        QTimer::singleShot(0, this, [this] { inhibited({}); });
    }

    static inline const QString tokenSection = QStringLiteral("remote-desktop");
    static inline const QString tokenKey = QStringLiteral("restore_token");

    QDBusConnection bus_;
    QDBusServiceWatcher arrivals_{portalService, bus_, QDBusServiceWatcher::WatchForRegistration};
    bool opening_ = false;
    bool renewAfterKeys_ = false;
    SettingsStorage &settings_;
    uint version_ = 0;
    QString session_;
    bool started_ = false;
    QString pending_;
    struct Key {
        uint keysym, state;
    };
    std::deque<Key> keys_; // the first is on its way
    std::function<void(const QVariantMap &)> answered_;
    unsigned requests_ = 0;
    QString reason_;
};

GnomeDesktop::GnomeDesktop(Desktop &xwayland, SettingsStorage &settings)
    : portal_(std::make_unique<Portal>(settings)), xwayland_(xwayland) {}

GnomeDesktop::~GnomeDesktop() = default;

Desktop::WindowId GnomeDesktop::foregroundWindow() {
    return xwayland_.foregroundWindow();
}

Desktop::WindowId GnomeDesktop::windowOf(QWidget &window) {
    return xwayland_.windowOf(window);
}

bool GnomeDesktop::setTopmost(WindowId window, bool topmost) {
    return xwayland_.setTopmost(window, topmost);
}

void GnomeDesktop::tapNumLock() {
    // Both taps of a double tap go the way the first went, so Num Lock ends as it began there.
    if (pairing_.begins())
        viaPortal_ = portal_->ready();
    if (viaPortal_)
        portal_->tap();
    else
        xwayland_.tapNumLock();
}

bool GnomeDesktop::reachesIdleTime() {
    return portal_->ready();
}

QString GnomeDesktop::whyUnseen() {
    if (typable_ && !typable_())
        return QStringLiteral("no key of GNOME's keyboard layout carries Num Lock, and the desktop "
                              "portal types no other key in its place");
    return QStringLiteral(
        "the desktop portal took them, but GNOME typed no key: the portal may have "
        "lost the session; the program asks for remote interaction again");
}

void GnomeDesktop::unseen() {
    if (!typable_ || typable_())
        portal_->renew();
}

void GnomeDesktop::onNumLockTypable(std::function<bool()> typable) {
    typable_ = std::move(typable);
}

void GnomeDesktop::onLimitation(std::function<void(const QString &)> told) {
    portal_->told = std::move(told);
}

} // namespace platform::gnome

#include "gnome_desktop.moc"
