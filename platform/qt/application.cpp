#include "platform/qt/application.h"

#include "platform/error.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace platform::qt {
namespace {

QtMessageHandler toolkitMessages = nullptr;

// The toolkit's messages while it starts. It aborts when it finds no display, with advice about
// reinstalling; a start without a display is a failed start, said plainly. Without
// XDG_RUNTIME_DIR it warns, having looked there for the file that marks a Flatpak sandbox, which
// a session without the folder is not in: the program keeps nothing there, and the sockets it
// would find there (the compositor's, the session bus) are not there either.
void startMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (type != QtFatalMsg)
        return toolkitMessages(type, context, message);
    sayNoDisplay(QCoreApplication::applicationName());
    std::_Exit(1);
}

} // namespace

void sayNoDisplay(const QString &name) {
    const QString display = qEnvironmentVariable("DISPLAY");
    std::fprintf(stderr, "%s cannot start: no display could be opened for its window (%s).\n",
                 qPrintable(name),
                 qPrintable(display.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                              : QStringLiteral("DISPLAY is \"%1\"").arg(display)));
    std::fflush(stderr);
}

namespace {

// The xcb platform's one word that the X server has gone (the server died, or the compositor
// ended the session and its Xwayland with it), said just before it ends the process.
void runningMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    toolkitMessages(type, context, message);
    static bool lost = false;
    if (type == QtWarningMsg && !lost &&
        message.startsWith(QLatin1String("The X11 connection broke"))) {
        lost = true;
        if (auto *app = dynamic_cast<Application *>(QCoreApplication::instance()))
            app->displayLost();
    }
}

} // namespace

Application::Application(int &argc, char **argv, ErrorDefault &errorDefault)
    : QApplication(argc, argv), errorDefault_(errorDefault) {
    if (toolkitMessages)
        qInstallMessageHandler(std::exchange(toolkitMessages, nullptr));
    toolkitMessages = qInstallMessageHandler(runningMessages);
    connect(
        this, &QGuiApplication::saveStateRequest, this, [this] { closeWindows(); },
        Qt::DirectConnection);
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        fail(messageOf(error));
    } catch (...) {
        fail(QStringLiteral("An unknown error occurred."));
    }
    return false;
}

void Application::post(std::function<void()> work) {
    QTimer::singleShot(0, this, std::move(work));
}

void Application::closeWindows() {
    // A modal window runs its loop inside a handler of the window below it; that one closes
    // once the handler has returned.
    if (QWidget *modal = activeModalWidget()) {
        if (modal->close())
            post([this] { closeWindows(); });
        return;
    }
    // Before the main window is shown there is nothing to save.
    const auto shown = topLevelWidgets();
    if (std::none_of(shown.begin(), shown.end(), [](QWidget *w) { return w->isVisible(); }))
        return quit();
    closeAllWindows();
}

void Application::displayLost() {
    displayLost_ = true;
    // Modal windows first, then the rest, all before the toolkit ends the process.
    closeAllWindows();
}

void Application::fail(const QString &message) {
    if (IntervalTimer::halted())
        return;
    IntervalTimer::haltAll();
    if (displayLost_)
        std::fprintf(stderr, "%s: %s\n", qPrintable(applicationName()), qPrintable(message));
    else
        errorDefault_.report(message);
    exit(1);
}

namespace {

// A message names stored texts, which may hold anything: every character that would not show,
// such as a NUL that ends the drawn text, is shown as its escape; the message's line breaks stay.
QString visible(const QString &message) {
    QString shown;
    for (const char32_t c : message.toUcs4()) {
        if (c == U'\n' || QChar::isPrint(c))
            shown += QString::fromUcs4(&c, 1);
        else if (c <= 0xFFFF)
            shown += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
    }
    return shown;
}

// A message box whose text the user can select and copy (Ctrl+C), to mend the named file. Plain
// text: a stored text is never taken as markup.
class ErrorBox : public QMessageBox {
public:
    explicit ErrorBox(const QString &message)
        : QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), QString(),
                      QMessageBox::Ok) {
        setTextFormat(Qt::PlainText);
        setText(visible(message));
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
    // The program takes no command line, so the toolkit is handed none of it: its own options
    // (another platform, a style sheet read from a file) would act.
    int toolkitArgc = 1;
    QByteArray program = argc > 0 ? QByteArray(argv[0]) : name.toLocal8Bit();
    char *toolkitArgv[] = {program.data(), nullptr};
    QCoreApplication::setApplicationName(name);
    toolkitMessages = qInstallMessageHandler(startMessages);
    MessageBoxErrorDefault errorDefault;
    Application app(toolkitArgc, toolkitArgv, errorDefault);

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
