#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>

namespace platform::gnome {

// The desktop portal's requests: each call is answered later by a Response signal on the path
// its handle token names. Several may be pending at once, each with its own continuation.
class PortalRequests : public QObject {
    Q_OBJECT

public:
    explicit PortalRequests(const QDBusConnection &bus) : bus_(bus) {}

    // A token this connection has not used before, for a request or a session.
    QString token();

    // The call, its options last: its Response's results go to then, a refusal (the Response's
    // code) to refused, a call that failed to failed.
    void send(QDBusMessage call, QVariantMap options,
              std::function<void(const QVariantMap &)> then);

    std::function<void(uint code)> refused;
    std::function<void(const QDBusError &)> failed;

private slots:
    void response(const QDBusMessage &signal);

private:
    // The request's Response no longer watched: one per request, never left behind.
    void forget(const QString &request);

    QDBusConnection bus_;
    std::map<QString, std::function<void(const QVariantMap &)>> pending_; // by request path
    unsigned tokens_ = 0;
};

} // namespace platform::gnome
