#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace platform::gnome {

// The desktop portal's requests, one at a time: each call is answered later by a Response
// signal on the path its handle token names.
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
    // A request's handle; its answer comes as the Response signal.
    void called(const QDBusMessage &) {}
    void callFailed(const QDBusError &error) { failed(error); }
    void response(uint code, const QVariantMap &results);

private:
    QDBusConnection bus_;
    QString pending_;
    std::function<void(const QVariantMap &)> answered_;
    unsigned tokens_ = 0;
};

} // namespace platform::gnome
