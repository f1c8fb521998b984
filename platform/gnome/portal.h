#pragma once

#include "platform/gnome/gnome_desktop.h"
#include "platform/gnome/portal_keys.h"
#include "platform/gnome/portal_requests.h"
#include "platform/gnome/restore_token.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <functional>

namespace platform::gnome {

// The portal's remote desktop session, opened at start on the session bus's one connection,
// which holds it for the program's life.
class GnomeDesktop::Portal : public QObject {
    Q_OBJECT

public:
    // Throws when the bus has neither the portal nor the session manager.
    // parentWindow names the window the consent dialog belongs to ("x11:" and its id), or
    // nothing.
    Portal(SettingsStorage &settings, std::function<QString()> parentWindow);

    // The session the desktop no longer serves, though it never said it was closed, is closed
    // and opened again.
    // A tap under way is finished first, so Num Lock ends as it began if the desktop did type
    // it after all.
    void renew();

    bool ready() const { return !session_.isEmpty() && started_; }

    // The window never waits on the portal. A tap the portal refuses or leaves unanswered (its
    // backend lost the session) has the session opened again, which asks the user again.
    void tap();

    // Given what the session keeps from the program whenever that changes.
    std::function<void(const QString &)> told;

private slots:
    void properties(const QDBusMessage &reply);
    void failed(const QDBusError &error);
    // The desktop ended the session: one it had started is opened again, one the user refused
    // stays closed.
    void closed();
    void inhibited(const QDBusMessage &);

private:
    QDBusMessage onSession(const QString &name) const;
    void open();
    void selectDevices();
    void started(const QVariantMap &results);
    // Without key input only the session manager's idle inhibitor, which the session holds for
    // the program's life, keeps the session awake; said once told has a listener.
    void inhibit(const QString &reason);

    QDBusConnection bus_;
    QDBusServiceWatcher arrivals_;
    bool opening_ = false;
    bool renewAfterKeys_ = false;
    RestoreToken token_;
    std::function<QString()> parentWindow_;
    uint version_ = 0;
    QString session_;
    bool started_ = false;
    PortalRequests requests_{bus_};
    PortalKeys keys_{bus_, [this] { return session_; }};
    QString reason_;
};

} // namespace platform::gnome
