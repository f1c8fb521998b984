#include "platform/qt/application.h"

#include <QMessageBox>
#include <QTimer>
#include <exception>

namespace platform::qt {
namespace {
bool hasFailed = false;
}

Application::Application(int &argc, char **argv, ErrorDefault &errorDefault)
    : QApplication(argc, argv), errorDefault_(errorDefault) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        fail(QString::fromStdString(error.what()));
    } catch (...) {
        fail(QStringLiteral("An unknown error occurred."));
    }
    return false;
}

void Application::post(std::function<void()> work) {
    QTimer::singleShot(0, this, std::move(work));
}

bool Application::failed() {
    return hasFailed;
}

void Application::fail(const QString &message) {
    if (hasFailed)
        return;
    hasFailed = true;
    errorDefault_.report(message);
    exit(1);
}

void MessageBoxErrorDefault::report(const QString &message) {
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}

} // namespace platform::qt
