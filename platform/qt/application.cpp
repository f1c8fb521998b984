#include "platform/qt/application.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <exception>

namespace platform::qt {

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

void Application::fail(const QString &message) {
    if (IntervalTimer::halted())
        return;
    IntervalTimer::haltAll();
    errorDefault_.report(message);
    exit(1);
}

namespace {

// A message box whose text the user can select and copy (Ctrl+C), to mend the named file.
class ErrorBox : public QMessageBox {
public:
    explicit ErrorBox(const QString &message)
        : QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                      QMessageBox::Ok) {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (event->matches(QKeySequence::Copy))
            QGuiApplication::clipboard()->setText(text());
        else
            QMessageBox::keyPressEvent(event);
    }
};

} // namespace

void MessageBoxErrorDefault::report(const QString &message) {
    ErrorBox(message).exec();
}

int runProgram(int argc, char **argv, const QString &name,
               const std::function<std::unique_ptr<Backends>()> &choose, const Start &start) {
    MessageBoxErrorDefault errorDefault;
    Application app(argc, argv, errorDefault);
    QCoreApplication::setApplicationName(name);

    std::unique_ptr<Backends> backends;
    std::unique_ptr<QWidget> window;
    // Start-up runs inside the event loop, so its errors meet the one boundary too.
    app.post([&] {
        backends = choose();
        window = start(backends->platform());
    });
    const int status = app.exec();
    window.reset();
    return status;
}

} // namespace platform::qt
