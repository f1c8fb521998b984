#include "platform/gnome/portal.h"

#include "platform/error.h"
#include "platform/gnome/portal_names.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>
#include <stdexcept>
#include <utility>

namespace platform::gnome {
namespace {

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

QDBusMessage method(const QString &name) {
    return QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktop, name);
}

} // namespace

GnomeDesktop::Portal::Portal(SettingsStorage &settings, std::function<QString()> parentWindow)
    : bus_(QDBusConnection::sessionBus()),
      arrivals_(portalService, bus_, QDBusServiceWatcher::WatchForRegistration), token_(settings),
      parentWindow_(std::move(parentWindow)) {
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
    requests_.refused = [this](uint code) {
        inhibit(code == 1 ? QStringLiteral("the user did not allow remote interaction")
                          : QStringLiteral("the desktop portal did not open its remote desktop "
                                           "session"));
    };
    requests_.failed = [this](const QDBusError &error) { failed(error); };
    keys_.refused = [this] { closed(); };
    keys_.drained = [this] {
        if (std::exchange(renewAfterKeys_, false))
            renew();
    };
    if (portal)
        open();
    else
        inhibit(QStringLiteral("this session has no desktop portal"));
}

void GnomeDesktop::Portal::renew() {
    if (keys_.busy()) {
        renewAfterKeys_ = true;
        return;
    }
    if (!session_.isEmpty()) {
        bus_.call(QDBusMessage::createMethodCall(portalService, session_,
                                                 QStringLiteral("org.freedesktop.portal.Session"),
                                                 QStringLiteral("Close")),
                  QDBus::NoBlock);
        started_ = true; // opened again as a session the desktop ended
        closed();
    }
}

void GnomeDesktop::Portal::tap() {
    keys_.key(numLockKeysym, pressed);
    keys_.key(numLockKeysym, released);
}

void GnomeDesktop::Portal::properties(const QDBusMessage &reply) {
    opening_ = false;
    const QVariantMap values = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    version_ = values.value(QStringLiteral("version")).toUInt();
    if (!(values.value(QStringLiteral("AvailableDeviceTypes")).toUInt() & keyboardDevice))
        return inhibit(QStringLiteral("the desktop portal offers no remote keyboard"));
    const QVariantMap options{{QStringLiteral("session_handle_token"), requests_.token()}};
    requests_.send(
        method(QStringLiteral("CreateSession")), options, [this](const QVariantMap &results) {
            session_ = results.value(QStringLiteral("session_handle")).toString();
            bus_.connect(portalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                         QStringLiteral("Closed"), this, SLOT(closed()));
            selectDevices();
        });
}

void GnomeDesktop::Portal::failed(const QDBusError &error) {
    opening_ = false;
    inhibit(QStringLiteral("the desktop portal's remote desktop failed (%1)").arg(error.message()));
}

void GnomeDesktop::Portal::closed() {
    bus_.disconnect(portalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                    QStringLiteral("Closed"), this, SLOT(closed()));
    session_.clear();
    renewAfterKeys_ = false;
    if (std::exchange(started_, false))
        open();
}

void GnomeDesktop::Portal::inhibited(const QDBusMessage &) {
    if (told)
        told(QStringLiteral("GNOME takes no key input from the program (%1): the session is "
                            "kept from idling without key input, and the Num Lock taps reach "
                            "only the programs running through Xwayland.")
                 .arg(reason_));
}

QDBusMessage GnomeDesktop::Portal::onSession(const QString &name) const {
    return method(name) << QDBusObjectPath(session_);
}

void GnomeDesktop::Portal::open() {
    opening_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    call << remoteDesktop;
    bus_.callWithCallback(call, this, SLOT(properties(QDBusMessage)), SLOT(failed(QDBusError)));
}

void GnomeDesktop::Portal::selectDevices() {
    QVariantMap options{{QStringLiteral("types"), keyboardDevice}};
    if (version_ >= 2) {
        options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        const QString token = token_.read();
        if (!token.isEmpty())
            options.insert(QStringLiteral("restore_token"), token);
    }
    requests_.send(onSession(QStringLiteral("SelectDevices")), options,
                   [this](const QVariantMap &) {
                       // The dialog attached to our window, asked for now: it is shown by
                       // the time the portal has answered twice.
                       requests_.send(onSession(QStringLiteral("Start")) << parentWindow_(), {},
                                      [this](const QVariantMap &results) { started(results); });
                   });
}

void GnomeDesktop::Portal::started(const QVariantMap &results) {
    started_ = true;
    if (told) // the taps go through the portal now
        told({});
    // mutter makes the session's keyboard with its first key event, and what that event does
    // can be lost in the making (the first tap left Num Lock as it was). A key no layout has
    // makes it and reaches no window.
    keys_.key(unmappedKeysym, pressed);
    keys_.key(unmappedKeysym, released);
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    if (token.isEmpty())
        return;
    // The user has just allowed the taps: a token that cannot be kept costs only the question
    // at the next start, and ends nothing now.
    try {
        token_.write(token);
    } catch (const std::exception &error) {
        if (told)
            told(QStringLiteral("The permission for remote interaction could not be kept for the "
                                "next start, where GNOME will ask again: %1")
                     .arg(messageOf(error)));
    }
}

void GnomeDesktop::Portal::inhibit(const QString &reason) {
    reason_ = reason;
    QTimer::singleShot(0, this, [this] { inhibited({}); });
}

} // namespace platform::gnome
