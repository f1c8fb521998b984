/*
 * Feeds key events to the portal's session one D-Bus call at a time. key() queues an event and
 * starts sending only if nothing was queued; from then on each answer removes the front event and
 * sends the next, until drained() reports an empty queue.
 */
#include "platform/gnome/portal_keys.h"

#include "platform/gnome/portal_names.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace platform::gnome {

void PortalKeys::key(uint keysym, uint state) {
    keys_.push_back({keysym, state});
    if (keys_.size() == 1)
        sendKey();
}

void PortalKeys::sendKey() {
    const QString session = session_();
    if (session.isEmpty()) { // the session they were for is gone
        keys_.clear();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath,
                                       QStringLiteral("org.freedesktop.portal.RemoteDesktop"),
                                       QStringLiteral("NotifyKeyboardKeysym"))
        << QDBusObjectPath(session);
    call << QVariantMap() << int(keys_.front().keysym) << keys_.front().state;
    auto *answer = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, session](QDBusPendingCallWatcher *answered) {
                answered->deleteLater();
                // Removed only now, so busy() stays true while its call is unanswered.
                keys_.pop_front();
                // An error from a session since replaced is passed over, and the remaining keys go
                // to the new one.
                if (answered->isError() && session == session_()) {
                    keys_.clear();
                    return refused();
                }
                if (!keys_.empty())
                    sendKey();
                else
                    drained();
            });
}

} // namespace platform::gnome
