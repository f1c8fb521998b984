#include "platform/linux/idle_inhibitor.h"
#include "product_facts.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace platform {
namespace {

const QString sessionManager = QStringLiteral("org.gnome.SessionManager");
const QString sessionManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString applicationId = QStringLiteral(ZARN_APP_ID);
const QString why = QStringLiteral("Keeps the session from idling between its Num Lock taps");
constexpr uint inhibitIdle = 8;
constexpr int releaseTimeoutMs = 1000;

bool running(const QDBusConnection &bus, const QString &service) {
    const auto *names = bus.interface();
    return names && names->isServiceRegistered(service);
}

} // namespace

IdleInhibitor::IdleInhibitor(std::function<void(const QString &)> tell)
    : bus_(QDBusConnection::sessionBus()), tell_(std::move(tell)) {
    if (!bus_.isConnected())
        return;
    // Each service holds its inhibitor until it is released or this connection ends.
    if (running(bus_, sessionManager)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            sessionManager, sessionManagerPath, sessionManager, QStringLiteral("Inhibit"));
        call << applicationId << uint(0) << why << inhibitIdle;
        bus_.callWithCallback(call, this, SLOT(gnomeHeld(QDBusMessage)),
                              SLOT(gnomeRefused(QDBusError)));
    }
    if (running(bus_, screenSaver)) {
        QDBusMessage call = QDBusMessage::createMethodCall(screenSaver, screenSaverPath,
                                                           screenSaver, QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << why;
        bus_.callWithCallback(call, this, SLOT(screenSaverHeld(QDBusMessage)),
                              SLOT(screenSaverRefused(QDBusError)));
    }
}

IdleInhibitor::~IdleInhibitor() {
    // Waited for: once the program has ended, a message still queued would never be sent.
    if (gnome_)
        bus_.call(QDBusMessage::createMethodCall(sessionManager, sessionManagerPath, sessionManager,
                                                 QStringLiteral("Uninhibit"))
                      << gnomeCookie_,
                  QDBus::Block, releaseTimeoutMs);
    if (screenSaver_)
        bus_.call(QDBusMessage::createMethodCall(screenSaver, screenSaverPath, screenSaver,
                                                 QStringLiteral("UnInhibit"))
                      << screenSaverCookie_,
                  QDBus::Block, releaseTimeoutMs);
}

void IdleInhibitor::gnomeHeld(const QDBusMessage &reply) {
    gnomeCookie_ = reply.arguments().value(0).toUInt();
    gnome_ = true;
}

void IdleInhibitor::gnomeRefused(const QDBusError &error) {
    tell_(QStringLiteral("GNOME's session manager would not keep the session from idling (%1).")
              .arg(error.message()));
}

void IdleInhibitor::screenSaverHeld(const QDBusMessage &reply) {
    screenSaverCookie_ = reply.arguments().value(0).toUInt();
    screenSaver_ = true;
}

void IdleInhibitor::screenSaverRefused(const QDBusError &error) {
    tell_(QStringLiteral("The desktop's screen saver would not be held off (%1).")
              .arg(error.message()));
}

} // namespace platform
