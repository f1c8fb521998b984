// The installed program started as GNOME's session starts it: an entry in the session's
// autostart folder, launched by gnome-session (started and ended here) with SESSION_MANAGER and
// DESKTOP_AUTOSTART_ID, on whatever display the test runs on (mutter's Xwayland, or an X server
// with its window manager). Seen from outside: the window, the session manager's inhibitors and
// presence, the settings file, the exit status.

#include "gnome_services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>

using namespace gnometest;
using x11test::waitFor;
using x11test::XClient;

namespace {

constexpr uint inhibitIdle = 8;
constexpr uint presenceIdle = 3;
const QString presencePath = QStringLiteral("/org/gnome/SessionManager/Presence");

uint presence() {
    return sessionManagerProperty(QStringLiteral("org.gnome.SessionManager.Presence"), presencePath,
                                  QStringLiteral("status"))
        .toUInt();
}

// A user's home whose autostart folder starts the program through a small shell that writes
// down its PID and, once it ends, its exit status.
class AutostartHome {
public:
    explicit AutostartHome(bool withEntry = true) {
        QDir(home_.path()).mkpath(QStringLiteral(".config/autostart"));
        if (!withEntry)
            return;
        const QString shell = home_.filePath(QStringLiteral("start-program"));
        write(shell, QStringLiteral("#!/bin/sh\n"
                                    "'%1' 2>'%2/errors' &\n"
                                    "pid=$!\n"
                                    "echo $pid > '%2/pid'\n"
                                    "trap true TERM HUP\n"
                                    "while :; do\n"
                                    "    wait $pid; status=$?\n"
                                    "    kill -0 $pid 2>/dev/null || break\n"
                                    "done\n"
                                    "echo $status > '%2/status.part' && mv '%2/status.part' "
                                    "'%2/status'\n")
                         .arg(QStringLiteral(ZARN_INSTALLED_PROGRAM), home_.path()));
        QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(home_.filePath(QStringLiteral(".config/autostart/org.vantrel.ZarnOn.desktop")),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=VANTREL-ZARN-ON-V2\n"
                             "Exec=%1\n")
                  .arg(shell));
    }
    ~AutostartHome() {
        if (const auto p = pid(); p && !status())
            ::kill(*p, SIGKILL);
    }

    // What the session manager is started with, so that what it starts has this home.
    QStringList environment() const {
        return {"HOME=" + home_.path(), "XDG_CONFIG_HOME=" + home_.filePath(".config")};
    }
    std::optional<pid_t> pid() const {
        const QString text = read(QStringLiteral("pid")).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<pid_t>(text.toInt());
    }
    std::optional<int> status() const {
        const QString text = read(QStringLiteral("status")).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<int>(text.toInt());
    }
    QString errors() const { return read(QStringLiteral("errors")); }
    // Ready for the next login: the last run's PID and status gone.
    void forgetRun() {
        QFile::remove(home_.filePath(QStringLiteral("pid")));
        QFile::remove(home_.filePath(QStringLiteral("status")));
    }
    QString settings() const { return read(QStringLiteral(".config/VT-ZARN-ON/VT-ZARN-ON.conf")); }

private:
    static void write(const QString &path, const QString &text) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            throw std::runtime_error(qPrintable("cannot write " + path));
    }
    QString read(const QString &name) const {
        QFile file(home_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir home_;
};

} // namespace

class TestGnomeSession : public QObject {
    Q_OBJECT

    std::unique_ptr<XClient> x;
    std::unique_ptr<AutostartHome> home;
    std::unique_ptr<Service> session;
    XWindow main = 0;

    // The session, with the program in its autostart folder or without it.
    void startSession(bool withProgram) {
        home = std::make_unique<AutostartHome>(withProgram);
        session = startSessionManager(home->environment());
        if (!withProgram)
            return;
        main = x->waitForClient(QStringLiteral("ZARN-ON-V2"), 30000).value_or(0);
        QVERIFY2(main, qPrintable("no main window; the program said: " + home->errors()));
    }

private slots:
    void init() { x = std::make_unique<XClient>(); }
    void cleanup() {
        session.reset();
        home.reset();
        x.reset();
        main = 0;
    }

    // The first save request and the rest of the session's start leave the program running; a
    // logout ends it as its close button does, saving where the user had moved the window.
    void runsUntilTheLogout() {
        startSession(true);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(30000);
        QVERIFY2(!home->status(), qPrintable("the program ended: " + home->errors()));
        QVERIFY(x->viewable(main));
        QVERIFY2(inhibitedActions() & inhibitIdle, "no idle inhibitor");

        x->moveFrame(main, {300, 200});
        QTRY_COMPARE(x->frameGeometry(main).topLeft(), QPoint(300, 200));
        // The logout comes on another connection than the move: on a loaded machine it was
        // handled first, and the old place saved. The program's answer to a ping says it has
        // taken in the move.
        QVERIFY2(x->ping(main), "the program did not answer a ping");
        bus().asyncCall(QDBusMessage::createMethodCall(sessionManager, sessionManagerPath,
                                                       sessionManager, QStringLiteral("Logout"))
                        << uint(1)); // without asking
        QVERIFY2(waitFor([&] { return bool(home->status()); }, 30000),
                 "the program did not end at the logout");
        QCOMPARE(*home->status(), 0);
        QVERIFY2(home->settings().contains("MAIN-Left=4500\nMAIN-Top=3000\n"),
                 qPrintable(home->settings()));
    }

    // Login after login, the window opens where the last logout left it: at 1000, 1000 twips
    // at first, then where it was moved, with the layout's client (2175 x 1365 twips) whole
    // whatever frame the session's manager gives; logouts without a move store nothing new.
    void opensWhereItWasLeftAtEachLogin() {
        home = std::make_unique<AutostartHome>();
        const auto login = [&](QPoint corner) {
            home->forgetRun();
            session = startSessionManager(home->environment());
            main = x->waitForClient(QStringLiteral("ZARN-ON-V2"), 30000).value_or(0);
            QVERIFY2(main, qPrintable("no main window; the program said: " + home->errors()));
            QTRY_COMPARE(x->frameGeometry(main).topLeft(), corner);
            const QRect frame = x->frameGeometry(main), client = x->clientGeometry(main);
            QVERIFY2(client.width() >= 145 && client.height() >= 91 &&
                         (frame.width() == 153 || client.width() == 145) &&
                         (frame.height() == 115 || client.height() == 91),
                     qPrintable(QStringLiteral("frame %1x%2, client %3x%4")
                                    .arg(frame.width())
                                    .arg(frame.height())
                                    .arg(client.width())
                                    .arg(client.height())));
        };
        const auto logout = [&] {
            bus().asyncCall(QDBusMessage::createMethodCall(sessionManager, sessionManagerPath,
                                                           sessionManager, QStringLiteral("Logout"))
                            << uint(1));
            QVERIFY2(waitFor([&] { return bool(home->status()); }, 30000),
                     "the program did not end at the logout");
            QCOMPARE(*home->status(), 0);
            session.reset();
        };
        login(QPoint(67, 67));
        if (QTest::currentTestFailed())
            return;
        x->moveFrame(main, {300, 200});
        QTRY_COMPARE(x->frameGeometry(main).topLeft(), QPoint(300, 200));
        logout();
        const QString stored = home->settings();
        QVERIFY2(stored.contains("MAIN-Left=4500\nMAIN-Top=3000\n"), qPrintable(stored));
        for (int again = 0; again < 2 && !QTest::currentTestFailed(); ++again) {
            login(QPoint(300, 200));
            if (QTest::currentTestFailed())
                return;
            logout();
            QCOMPARE(home->settings(), stored);
        }
    }

    // Over a whole cycle of the taps with the desktop's default idle delay (five minutes), the
    // session's presence stays available while the program runs, the taps reaching only
    // Xwayland; the inhibitor goes with the program.
    void presenceStaysAvailable() {
        startSession(true);
        if (QTest::currentTestFailed())
            return;
        bool idle = false;
        QVERIFY(!waitFor(
            [&] {
                idle = idle || presence() == presenceIdle;
                return idle || home->status();
            },
            330000));
        QVERIFY2(inhibitedActions() & inhibitIdle, "no idle inhibitor");
        x->closeThroughManager(main);
        QVERIFY(waitFor([&] { return bool(home->status()); }, 10000));
        QCOMPARE(*home->status(), 0);
        QCOMPARE(inhibitedActions() & inhibitIdle, 0u);
    }

    // The control: without the program the same session's presence goes idle after five
    // minutes.
    void presenceGoesIdleWithoutTheProgram() {
        startSession(false);
        QVERIFY(presence() != presenceIdle);
        QVERIFY2(waitFor([] { return presence() == presenceIdle; }, 330000),
                 "the session never went idle");
    }
};

QTEST_MAIN(TestGnomeSession)
#include "test_gnome_session.moc"
