#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The desktop's own idle inhibitors on the session bus, held while this lasts: GNOME's session
// manager (its idle flag, which also keeps the session's presence "available") and
// org.freedesktop.ScreenSaver (KDE Plasma, XFCE, MATE, Cinnamon, LXQt), each where the bus has
// it. The Num Lock taps alone come a second after the desktops' default idle timeout of five
// minutes. A service that comes on the bus, or comes back after it ended, is asked again; one
// that refuses, or ends, is what the inhibitors keep from the program until it holds again.
class IdleInhibitor : public QObject {
    Q_OBJECT

public:
    // told what the inhibitors keep from the program now, each time that changes; an empty
    // text when nothing.
    explicit IdleInhibitor(std::function<void(const QString &)> told);
    ~IdleInhibitor() override;

private:
    struct Inhibitor;

    void take(Inhibitor &inhibitor);
    void ownerChanged(const QString &service, const QString &owner);
    void tell();

    QDBusConnection bus_;
    QDBusServiceWatcher owners_;
    std::function<void(const QString &)> told_;
    std::vector<std::unique_ptr<Inhibitor>> inhibitors_;
    QString said_;
};

} // namespace platform
