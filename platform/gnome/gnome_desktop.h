#pragma once

#include "platform/platform.h"
#include "platform/shared/beat_check.h"
#include "platform/shared/tap_pairing.h"

#include <functional>
#include <memory>

namespace platform::gnome {

// The desktop of a GNOME Wayland session. Its compositor takes synthetic keys only through the
// desktop portal's remote desktop, which asks the user once per session; until the user has
// allowed it, and where the user refuses, the taps go to Xwayland's programs; the session
// manager's idle inhibitor, held apart from this desktop for the program's life, keeps the
// session from idling meanwhile, and that is the desktop's limitation until a session has
// started. Windows are the Xwayland desktop's.
class GnomeDesktop : public Desktop, public TapPath {
public:
    // Opens the portal's session on the session bus, answered later; restore tokens (where the
    // portal hands them out) are kept in settings. Throws when the bus has neither the portal
    // nor the session manager.
    GnomeDesktop(Desktop &xwayland, SettingsStorage &settings);
    ~GnomeDesktop() override;

    WindowId foregroundWindow() override;
    WindowId windowOf(QWidget &window) override;
    bool setTopmost(WindowId window, bool topmost) override;
    void tapNumLock() override;

    // typable tells whether a key of the session's keymap carries Num Lock: the portal types a
    // keysym only where one does.
    void onNumLockTypable(std::function<bool()> typable);

    // Only taps through the portal reach mutter's idle time.
    bool reachesIdleTime() override;
    QString whyUnseen() override;
    // The portal's session is closed and opened again, which asks the user again; not where no
    // key carries Num Lock, which a new session would not change.
    void unseen() override;

    class Portal;

private:
    std::unique_ptr<Portal> portal_;
    Desktop &xwayland_;
    std::function<bool()> typable_;
    // Which way the current double tap goes: a pair is never split.
    TapPairing pairing_;
    bool viaPortal_ = false;
};

} // namespace platform::gnome
