/*
 * Gives the running executable's name with its extension but without its folder.
 */
#include "platform/qt/qt_executable_name.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace platform::qt {

QString QtExecutableName::fileName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace platform::qt
