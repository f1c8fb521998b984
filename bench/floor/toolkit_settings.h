#pragma once

// The toolkit settings the program makes before it starts the toolkit, for the toolkit floors.

#include <QByteArray>
#include <QtGlobal>

inline void useProgramToolkitSettings() {
    qputenv("QT_XCB_NO_MITSHM", "1");
    qputenv("QT_NO_GLIB", "1");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}
