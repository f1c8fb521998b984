// The one error boundary: an error escaping start-up is shown by the error default, no handler
// runs after it, the program ends with status 1 and the settings file is left as it was.

#include "platform/linux/timerfd_timers.h"
#include "platform/qt/application.h"
#include "scanner_window/zarn_on_main.h"
#include "support/test_platform.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Takes the place of the message box: it keeps each message and runs whileShown before report
// returns, so a test can act at the moment a box would be up.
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

// Shared at namespace scope because main hands it to the application before a test runs, while the
// test slot sets its hook and reads its messages.
RecordingErrorDefault errorDefault;

} // namespace

class TestErrorBoundary : public QObject {
    Q_OBJECT

private slots:
    void aFailedStartReportsTheKeyAndEndsTheProgram_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown"); // the stored text as the message names it
        const QByteArray huge(10 * 1024 * 1024, '7');
        QTest::newRow("letters") << QByteArray("[General]\nMAIN-Left=1500\nMAIN-Top=abc\n")
                                 << "MAIN-Top"
                                 << "\"abc\"";
        // The NUL is appended as a char, since a QByteArray built from a plain literal would end
        // at it. The expected text adds QChar(0) for the same reason.
        QTest::newRow("NUL byte") << QByteArray("[General]\nMAIN-Left=12") + '\0' + "x34\n"
                                  << "MAIN-Left" << QString("\"12") + QChar(0) + "x34\"";
        // Here the file holds the escape as two characters, a backslash and a 0, which reading
        // turns into one NUL. The x ends the escape, so "x34" stays as it is.
        QTest::newRow("NUL escape") << QByteArray("[General]\nMAIN-Left=12\\0x34\n") << "MAIN-Left"
                                    << QString("\"12") + QChar(0) + "x34\"";
        // The value has to reach the message as its characters, with the escapes resolved but the
        // variant form not decoded into a value.
        QTest::newRow("variant form with a NUL")
            << QByteArray("[General]\nMAIN-Left=@Variant(\\0\\0\\0\\x2)\n") << "MAIN-Left"
            << QString("\"@Variant(") + QChar(0) + QChar(0) + QChar(0) + QChar(2) + ")\"";
        // The message may carry only the first 64 digits, followed by the full length, 10485760.
        QTest::newRow("10 MB value")
            << "[General]\nMAIN-Left=" + huge + "\n"
            << "MAIN-Left"
            << QString("\"%1\u2026\" (%2 characters)").arg(QString(64, '7')).arg(huge.size());
    }
    // Each row writes a settings file with one bad value, runs a start-up inside the event loop
    // and lets the error end that loop. The checks then cover the message, the stopped timers and
    // the unchanged file.
    void aFailedStartReportsTheKeyAndEndsTheProgram() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        errorDefault.messages.clear();
        // The halt is shared by all interval timers, and the previous row ends with it in force,
        // so it has to be lifted before this row's timers can tick.
        IntervalTimer::resumeAll();
        TestPlatform test;
        platform::TimerFdFactory realTimers; // the program's own
        platform::Platform platform{
            realTimers, test.settings, test.executable, test.windows, test.module1, test.shell, {}};
        // Opening a file for writing creates the file but not its directory.
        QDir().mkpath(QFileInfo(test.settingsFile()).path());
        {
            // The inner scope closes the file, so the contents are written out before the window
            // reads them.
            QFile f(test.settingsFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }

        // A timer of the program's that would keep firing under an open message box.
        int ticks = 0;
        auto other = realTimers.createTimer("other", true);
        other->onTimer([&] { ++ticks; });
        other->setInterval(5);
        // -1 marks that no report came, which a count of 0 ticks could not.
        int ticksWhenShown = -1;
        errorDefault.whileShown = [&] {
            ticksWhenShown = ticks;
            // A timer still running at 5 ms would get in about twenty ticks during this wait.
            QTest::qWait(100); // a message box runs the event loop while it is up
        };

        // Declared outside the posted call, so the window outlives the error thrown by load and
        // can be examined after exec has returned.
        std::unique_ptr<ZARN_ON_MAIN> window;
        auto *app = static_cast<platform::qt::Application *>(qApp);
        // Posting the start-up makes the error escape while exec is running, where the application
        // can turn it into the exit status checked below.
        app->post([&] {
            window = std::make_unique<ZARN_ON_MAIN>(platform);
            window->load();
            window->show();
        });
        QCOMPARE(app->exec(), 1);

        QCOMPARE(errorDefault.messages.size(), 1);
        const QString &message = errorDefault.messages.front();
        QVERIFY2(message.contains('"' + key + '"'), qPrintable(message));
        QVERIFY2(message.contains(" holds " + shown + ", which "), qPrintable(message.left(300)));
        QVERIFY2(message.contains(test.settingsFile()), qPrintable(message));
        QVERIFY(ticksWhenShown >= 0);
        // Equal counts mean that no tick came during the wait inside the report, nor afterwards
        // until exec returned.
        QCOMPARE(ticks, ticksWhenShown);
        QVERIFY(IntervalTimer::halted());
        // load threw, so the call to show after it was not reached.
        QVERIFY(!window->isVisible());
        // The load stopped at the fault: the keeper's timer was never set up.
        QCOMPARE(window->AlwaysOnTopTimer->interval(), 0);

        window.reset(); // the program ends without an unload
        // Read only after the window is gone, so that a write made during its destruction would
        // show up in the comparison as well.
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
        // Control and direction characters are expected as visible escapes, with four digits up to
        // U+FFFF and eight beyond, so U+E0001 becomes \U000e0001. The tab is escaped too, whereas
        // the line breaks in the row above stay.
        QTest::newRow("controls and direction marks")
            << QString::fromUtf8("\"a\tb\x1b[2J\u202Ecba\U000E0001\"")
            << "\"a\\u0009b\\u001b[2J\\u202ecba\\U000e0001\"";
        // The store's message for a 10 MB value, as the boundary gets it.
        const QString huge =
            QStringLiteral("The setting \"MAIN-Left\" holds \"%1\u2026\" (10485760 "
                           "characters), which is not a number a window can "
                           "take.\n\nSettings file: /home/user/.config/VT-ZARN-ON/"
                           "VT-ZARN-ON.conf\n\nCorrect or remove that value, then "
                           "start the program again.")
                .arg(QString(64, '7'));
        QTest::newRow("a huge value's prefix") << huge << huge;
    }
    void theMessageBoxShowsTheWholeMessageAsPlainText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QString seen;
        // Starts as a value other than the expected one, so a label that was not found fails the
        // check.
        Qt::TextFormat format = Qt::AutoText;
        QRect frame, screen;
        // report blocks until the box is closed, so the inspection is queued beforehand and runs
        // in the box's own event loop. Accepting the box at the end lets report return.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            frame = box->frameGeometry();
            screen = box->screen()->availableGeometry();
            // This is the object name QMessageBox gives to the label with its main text.
            if (const auto *label = box->findChild<QLabel *>("qt_msgbox_label")) {
                format = label->textFormat();
                seen = label->text();
            }
            box->accept();
        });
        platform::qt::MessageBoxErrorDefault().report(message);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(seen, shown);
        // The whole box, frame included, has to fit the usable screen area, which a very long
        // message could otherwise outgrow.
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                        .arg(frame.width())
                                                        .arg(frame.height())
                                                        .arg(screen.width())
                                                        .arg(screen.height())));
    }
};

// A main of its own, because the tests need this application class with the recording error
// default, and the static_cast of qApp above relies on that type.
int main(int argc, char **argv) {
    platform::qt::Application app(argc, argv, errorDefault);
    TestErrorBoundary test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_error_boundary.moc"
