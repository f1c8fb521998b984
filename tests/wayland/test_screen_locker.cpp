// KWin's screen locker at its defaults (it locks after five idle minutes), asked on the session
// bus whether it has locked: with the installed program running past a whole cycle of the taps,
// and without it, the control that shows the lock would be seen.

#include "support/x11_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>

using x11test::waitFor;

namespace {

bool locked() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error(qPrintable("GetActive: " + reply.errorMessage()));
    return reply.arguments().value(0).toBool();
}

} // namespace

class TestScreenLocker : public QObject {
    Q_OBJECT

private slots:
    void staysUnlockedWithTheProgram() {
        x11test::XClient x;
        x11test::ProgramRun run(QStringLiteral(ZARN_INSTALLED_PROGRAM));
        QVERIFY(run.startMainWindow(x));
        QVERIFY(!locked());
        QVERIFY2(!waitFor(locked, 330000), "the screen locked under the program");
        QCOMPARE(run.process().state(), QProcess::Running);
        QVERIFY(x.viewable(*x.waitForClient(QStringLiteral("ZARN-ON-V2"))));
    }

    void locksWithoutTheProgram() {
        QElapsedTimer idle;
        idle.start();
        QVERIFY(!locked());
        QVERIFY2(waitFor(locked, 330000), "the screen never locked");
        // Five minutes after the session started, the last input it had.
        QVERIFY2(idle.elapsed() > 280000, qPrintable(QString::number(idle.elapsed())));
    }
};

QTEST_MAIN(TestScreenLocker)
#include "test_screen_locker.moc"
