#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

namespace platform::gnome {

// Key events for the portal's session, one at a time: the portal takes each call on a thread of
// its own, so a release sent before the press is answered can reach the desktop first.
class PortalKeys : public QObject {
    Q_OBJECT

public:
    // session names the portal's session as it is now; empty when there is none.
    PortalKeys(const QDBusConnection &bus, std::function<QString()> session)
        : bus_(bus), session_(std::move(session)) {}

    // A keysym pressed or released, after those before it.
    void key(uint keysym, uint state);
    // Whether a key event is on its way or waiting.
    bool busy() const { return !keys_.empty(); }

    // The session refused a key (the rest are dropped), or every key has been answered.
    std::function<void()> refused, drained;

private:
    void sendKey();

    QDBusConnection bus_;
    std::function<QString()> session_;
    struct Key {
        uint keysym, state;
    };
    std::deque<Key> keys_; // the first is on its way
};

} // namespace platform::gnome
