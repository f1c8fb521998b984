/*
 * Asks for the idle time over D-Bus and returns at once; the callback later gets milliseconds, or
 * nullopt on an error.
 */
#include "platform/gnome/mutter_idle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform::gnome {

void MutterIdleWatch::readIdleTime(
    std::function<void(std::optional<std::chrono::milliseconds>)> answer) {
    const QString monitor = QStringLiteral("org.gnome.Mutter.IdleMonitor");
    const QDBusMessage call = QDBusMessage::createMethodCall(
        monitor, QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), monitor,
        QStringLiteral("GetIdletime"));
    // Each request has its own watcher, owned by answers_, so several can be pending together. No
    // reply within 5000 ms counts as an error.
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), &answers_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &answers_,
                     [answer = std::move(answer)](QDBusPendingCallWatcher *answered) {
                         // Deferred because the watcher is still emitting this signal; without it,
                         // finished watchers would pile up until answers_ is destroyed.
                         answered->deleteLater();
                         const QDBusPendingReply<quint64> idle = *answered;
                         if (idle.isError())
                             answer(std::nullopt);
                         else
                             answer(std::chrono::milliseconds(idle.value()));
                     });
}

} // namespace platform::gnome
