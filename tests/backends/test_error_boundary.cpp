// The one error boundary: an error escaping start-up is shown by the error default, no handler
// runs after it, the program ends with status 1 and the settings file is left as it was.

#include "platform/linux/timerfd_timers.h"
#include "platform/qt/application.h"
#include "scanner_window/zarn_on_main.h"
#include "support/test_platform.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

class RecordingErrorDefault : public platform::ErrorDefault {
public:
    QStringList messages;
    std::function<void()> whileShown;
    void report(const QString &message) override {
        messages << message;
        if (whileShown)
            whileShown();
    }
};

RecordingErrorDefault errorDefault;

} // namespace

class TestErrorBoundary : public QObject {
    Q_OBJECT

private slots:
    void aFailedStartReportsTheKeyAndEndsTheProgram() {
        TestPlatform test;
        platform::TimerFdFactory realTimers; // the program's own
        platform::Platform platform{
            realTimers, test.settings, test.executable, test.windows, test.module1, test.shell, {}};
        QDir().mkpath(QFileInfo(test.settingsFile()).path());
        const QByteArray contents = "[General]\nMAIN-Left=1500\nMAIN-Top=abc\n";
        {
            QFile f(test.settingsFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }

        // A timer of the program's that would keep firing under an open message box.
        int ticks = 0;
        auto other = realTimers.createTimer("other", true);
        other->onTimer([&] { ++ticks; });
        other->setInterval(5);
        int ticksWhenShown = -1;
        errorDefault.whileShown = [&] {
            ticksWhenShown = ticks;
            QTest::qWait(100); // a message box runs the event loop while it is up
        };

        std::unique_ptr<ZARN_ON_MAIN> window;
        auto *app = static_cast<platform::qt::Application *>(qApp);
        app->post([&] {
            window = std::make_unique<ZARN_ON_MAIN>(platform);
            window->load();
            window->show();
        });
        QCOMPARE(app->exec(), 1);

        QCOMPARE(errorDefault.messages.size(), 1);
        const QString &message = errorDefault.messages.front();
        QVERIFY2(message.contains("\"MAIN-Top\""), qPrintable(message));
        QVERIFY2(message.contains("\"abc\""), qPrintable(message));
        QVERIFY2(message.contains(test.settingsFile()), qPrintable(message));
        QVERIFY(ticksWhenShown >= 0);
        QCOMPARE(ticks, ticksWhenShown);
        QVERIFY(IntervalTimer::halted());
        QVERIFY(!window->isVisible());
        // The load stopped at Top: the keeper's timer was never set up.
        QCOMPARE(window->AlwaysOnTopTimer->interval(), 0);

        window.reset(); // the program ends without an unload
        QFile f(test.settingsFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), contents);
    }

    void theMessageBoxShowsTheWholeMessageAsPlainText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        const QString markup = "The setting \"MAIN-Top\" holds \"<img src=/some/file.png><br>"
                               "Settings are fine. <a href=x>Click</a>\".";
        QTest::newRow("markup") << markup << markup;
        QTest::newRow("NUL") << QString("holds \"12") + QChar(0) + "ab\", which ...\n\nfile"
                             << "holds \"12\\u0000ab\", which ...\n\nfile";
        QTest::newRow("controls and direction marks")
            << QString::fromUtf8("\"a\tb\x1b[2J\u202Ecba\U000E0001\"")
            << "\"a\\u0009b\\u001b[2J\\u202ecba\\U000e0001\"";
    }
    void theMessageBoxShowsTheWholeMessageAsPlainText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QString seen;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (const auto *label = box->findChild<QLabel *>("qt_msgbox_label")) {
                format = label->textFormat();
                seen = label->text();
            }
            box->accept();
        });
        platform::qt::MessageBoxErrorDefault().report(message);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(seen, shown);
    }
};

int main(int argc, char **argv) {
    platform::qt::Application app(argc, argv, errorDefault);
    TestErrorBoundary test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_error_boundary.moc"
