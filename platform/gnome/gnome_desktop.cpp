#include "platform/gnome/gnome_desktop.h"

#include "platform/gnome/portal.h"

#include <QApplication>
#include <QWidget>
#include <utility>

namespace platform::gnome {

namespace {

// The window the consent dialog is to be attached to, in the portal's words: the one the user
// works in, else the first shown.
QString parentWindow(Desktop &xwayland) {
    QWidget *window = QApplication::activeWindow();
    for (QWidget *shown : QApplication::topLevelWidgets())
        if (!window && shown->isVisible())
            window = shown;
    const Desktop::WindowId id = window ? xwayland.windowOf(*window) : 0;
    return id ? QStringLiteral("x11:%1").arg(id, 0, 16) : QString();
}

} // namespace

GnomeDesktop::GnomeDesktop(Desktop &xwayland, SettingsStorage &settings)
    : portal_(std::make_unique<Portal>(settings, [&xwayland] { return parentWindow(xwayland); })),
      xwayland_(xwayland) {
    portal_->told = [this](const QString &limitation) { limit(limitation); };
}

GnomeDesktop::~GnomeDesktop() = default;

Desktop::WindowId GnomeDesktop::foregroundWindow() {
    return xwayland_.foregroundWindow();
}

Desktop::WindowId GnomeDesktop::windowOf(QWidget &window) {
    return xwayland_.windowOf(window);
}

bool GnomeDesktop::setTopmost(WindowId window, bool topmost) {
    return xwayland_.setTopmost(window, topmost);
}

void GnomeDesktop::tapNumLock() {
    // Both taps of a double tap go the way the first went, so Num Lock ends as it began there.
    if (pairing_.begins())
        viaPortal_ = portal_->ready();
    if (viaPortal_)
        portal_->tap();
    else
        xwayland_.tapNumLock();
}

bool GnomeDesktop::reachesIdleTime() {
    return portal_->ready();
}

QString GnomeDesktop::whyUnseen() {
    if (typable_ && !typable_())
        return QStringLiteral("no key of GNOME's keyboard layout carries Num Lock, and the desktop "
                              "portal types no other key in its place");
    return QStringLiteral(
        "the desktop portal took them, but GNOME typed no key: the portal may have "
        "lost the session; the program asks for remote interaction again");
}

void GnomeDesktop::unseen() {
    if (!typable_ || typable_())
        portal_->renew();
}

void GnomeDesktop::onNumLockTypable(std::function<bool()> typable) {
    typable_ = std::move(typable);
}

} // namespace platform::gnome
