#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace platform {

// The desktop's own idle inhibitors on the session bus, held while this lasts: GNOME's session
// manager (its idle flag, which also keeps the session's presence "available") and
// org.freedesktop.ScreenSaver (KDE Plasma, XFCE, MATE, Cinnamon, LXQt), each where the bus has
// it. The Num Lock taps alone come a second after the desktops' default idle timeout of five
// minutes. An inhibitor the desktop refuses is told, once.
class IdleInhibitor : public QObject {
    Q_OBJECT

public:
    explicit IdleInhibitor(std::function<void(const QString &)> tell);
    ~IdleInhibitor() override;

private slots:
    void gnomeHeld(const QDBusMessage &reply);
    void gnomeRefused(const QDBusError &error);
    void screenSaverHeld(const QDBusMessage &reply);
    void screenSaverRefused(const QDBusError &error);

private:
    QDBusConnection bus_;
    std::function<void(const QString &)> tell_;
    uint gnomeCookie_ = 0, screenSaverCookie_ = 0;
    bool gnome_ = false, screenSaver_ = false; // held
};

} // namespace platform
