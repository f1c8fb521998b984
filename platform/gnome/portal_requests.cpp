#include "platform/gnome/portal_requests.h"

#include "platform/gnome/portal_names.h"

#include <utility>

namespace platform::gnome {

QString PortalRequests::token() {
    return QStringLiteral("zarn%1").arg(++tokens_);
}

void PortalRequests::send(QDBusMessage call, QVariantMap options,
                          std::function<void(const QVariantMap &)> then) {
    const QString handle = token();
    options.insert(QStringLiteral("handle_token"), handle);
    call << options;
    // Subscribed before the call, so an answer that comes at once is not missed.
    pending_ = portalPath + QStringLiteral("/request/") +
               bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) +
               QLatin1Char('/') + handle;
    bus_.connect(portalService, pending_, QStringLiteral("org.freedesktop.portal.Request"),
                 QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    answered_ = std::move(then);
    bus_.callWithCallback(call, this, SLOT(called(QDBusMessage)), SLOT(callFailed(QDBusError)));
}

void PortalRequests::response(uint code, const QVariantMap &results) {
    bus_.disconnect(portalService, pending_, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    pending_.clear();
    const auto then = std::move(answered_); // it may make the next request
    if (code != 0)
        return refused(code);
    then(results);
}

} // namespace platform::gnome
