#pragma once

#include <QByteArray>

namespace platform {

// Whether the session bus at address (as DBUS_SESSION_BUS_ADDRESS gives it) answers within ms:
// a bus stopped or wedged accepts the connection and never says a word, and the toolkit would
// wait on it before the first window shows. An address that is not a local socket is not
// asked, and counts as answering.
bool sessionBusAnswers(const QByteArray &address, int ms);

} // namespace platform
