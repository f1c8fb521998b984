/*
 * Keeps the portal's restore token as a text setting under the application's name.
 */
#include "platform/gnome/restore_token.h"

#include <QCoreApplication>

namespace platform::gnome {
namespace {
const QString tokenSection = QStringLiteral("remote-desktop");
const QString tokenKey = QStringLiteral("restore_token");
} // namespace

QString RestoreToken::read() {
    const QString token =
        settings_.read(QCoreApplication::applicationName(), tokenSection, tokenKey, 0);
    // The default of 0 comes back as the text "0", so that text means no token was kept.
    return token == QLatin1String("0") ? QString() : token;
}

void RestoreToken::write(const QString &token) {
    settings_.write(QCoreApplication::applicationName(), tokenSection, tokenKey, token);
}

} // namespace platform::gnome
