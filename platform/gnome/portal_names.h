#pragma once

#include <QString>

namespace platform::gnome {

// Where the desktop portal is on the session bus.
inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

} // namespace platform::gnome
