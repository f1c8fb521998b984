/*
 * Turns the portal's two-step calls into one continuation each. send() derives the request's path
 * from a fresh token, listens there, stores the continuation under that path and makes the call.
 * The Response signal then leads response() to the continuation or to refused(), while a call that
 * itself fails ends in failed(). Each of these ways out goes through forget() first, so a handler
 * may send again at once.
 */
#include "platform/gnome/portal_requests.h"

#include "platform/gnome/portal_names.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <utility>

namespace platform::gnome {
namespace {
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
} // namespace

QString PortalRequests::token() {
    return QStringLiteral("zarn%1").arg(++tokens_);
}

void PortalRequests::send(QDBusMessage call, QVariantMap options,
                          std::function<void(const QVariantMap &)> then) {
    // The portal builds the same path from the caller's bus name and this token: ":1.42" and
    // "zarn1" give /org/freedesktop/portal/desktop/request/1_42/zarn1.
    const QString handle = token();
    options.insert(QStringLiteral("handle_token"), handle);
    call << options;
    // Subscribed before the call, so an answer that comes at once is not missed.
    const QString request = portalPath + QStringLiteral("/request/") +
                            bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) +
                            QLatin1Char('/') + handle;
    bus_.connect(portalService, request, requestInterface, QStringLiteral("Response"), this,
                 SLOT(response(QDBusMessage)));
    pending_[request] = std::move(then);
    auto *reply = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this, request, reply] {
        reply->deleteLater();
        if (!reply->isError())
            return; // the request's handle; its answer comes as the Response signal
        forget(request);
        failed(reply->error());
    });
}

void PortalRequests::response(const QDBusMessage &signal) {
    const auto at = pending_.find(signal.path());
    if (at == pending_.end())
        return;
    // Moved out before forget() erases the entry that holds it.
    const auto then = std::move(at->second); // it may make the next request
    forget(signal.path());
    const QList<QVariant> arguments = signal.arguments();
    // Code 0 is success; with any other code the results are dropped and the continuation never
    // runs.
    if (const uint code = arguments.value(0).toUInt(); code != 0)
        return refused(code);
    then(qdbus_cast<QVariantMap>(arguments.value(1)));
}

void PortalRequests::forget(const QString &request) {
    bus_.disconnect(portalService, request, requestInterface, QStringLiteral("Response"), this,
                    SLOT(response(QDBusMessage)));
    pending_.erase(request);
}

} // namespace platform::gnome
