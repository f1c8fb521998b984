// The installed program started as GNOME's session starts it at login: the installed menu entry
// copied into the session's autostart folder, launched by gnome-session (started and ended
// here) with SESSION_MANAGER and DESKTOP_AUTOSTART_ID, on whatever display the test runs on
// (mutter's Xwayland, or an X server with its window manager). Seen from outside: the window,
// the session manager's inhibitors and presence, the settings file, the exit status.

#include "gnome_services.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>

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

// A user's home set to start the program at login as the README says: the installed menu entry
// copied into the autostart folder. gnome-session, not the test, starts it, so its PID, its exit
// status and what it writes come from the session's log; a program that outlives the session
// is the test's to reap (a child subreaper), and the one left running is ended by its PID.
class AutostartHome {
public:
    explicit AutostartHome(bool withEntry = true) {
        const QString autostart = home_.filePath(QStringLiteral(".config/autostart"));
        QDir().mkpath(autostart);
        if (withEntry && !QFile::copy(QStringLiteral(ZARN_INSTALLED_ENTRY),
                                      autostart + QStringLiteral("/org.vantrel.ZarnOn.desktop")))
            throw std::runtime_error("cannot copy the installed menu entry");
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
            throw std::runtime_error("cannot become a child subreaper");
    }
    ~AutostartHome() {
        if (const auto p = pid(); p && !status()) {
            ::kill(*p, SIGKILL);
            ::waitpid(*p, nullptr, 0);
        }
    }

    // What the session manager is started with, so that what it starts has this home.
    QStringList environment() const {
        return {"HOME=" + home_.path(), "XDG_CONFIG_HOME=" + home_.filePath(".config")};
    }
    // Where the session manager of the next login writes its log.
    QString log() const { return home_.filePath(QStringLiteral("session.log")); }

    // The program as the session manager started it from the entry: "starting <entry>:
    // command=..." and then "started pid:N".
    std::optional<pid_t> pid() const {
        const QString text = read(QStringLiteral("session.log"));
        const qsizetype starting =
            text.indexOf(QStringLiteral("starting org.vantrel.ZarnOn.desktop: command=%1 ")
                             .arg(QStringLiteral(ZARN_INSTALLED_PROGRAM)));
        if (starting < 0)
            return std::nullopt;
        const auto started =
            QRegularExpression(QStringLiteral("started pid:(\\d+)")).match(text, starting);
        return started.hasMatch() ? std::optional<pid_t>(started.captured(1).toInt())
                                  : std::nullopt;
    }
    // Its exit status: as the session manager saw it end, or as the test reaps it.
    std::optional<int> status() const {
        const auto p = pid();
        if (!p)
            return std::nullopt;
        if (!reaped_) {
            const auto done =
                QRegularExpression(
                    QStringLiteral("\\(pid:%1\\) done \\((status|signal):(\\d+)\\)").arg(*p))
                    .match(read(QStringLiteral("session.log")));
            int raw = 0;
            if (done.hasMatch())
                reaped_ = done.captured(1) == QLatin1String("status")
                              ? done.captured(2).toInt()
                              : 128 + done.captured(2).toInt();
            else if (::waitpid(*p, &raw, WNOHANG) == *p)
                reaped_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        return reaped_;
    }
    // What the program wrote on standard error, without the session manager's own lines.
    QString errors() const {
        QStringList lines = read(QStringLiteral("session.log")).split('\n');
        lines.removeIf([](const QString &line) {
            return line.trimmed().isEmpty() ||
                   line.startsWith(QLatin1String("gnome-session-binary["));
        });
        return lines.join('\n');
    }
    // Ready for the next login: the last run's log gone.
    void forgetRun() {
        QFile::remove(log());
        reaped_.reset();
    }
    QString settings() const { return read(QStringLiteral(".config/VT-ZARN-ON/VT-ZARN-ON.conf")); }

private:
    QString read(const QString &name) const {
        QFile file(home_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir home_;
    mutable std::optional<int> reaped_;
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
        session = startSessionManager(home->environment(), home->log());
        if (!withProgram)
            return;
        main = x->waitForClient(QStringLiteral("ZARN-ON-V2"), 30000).value_or(0);
        QVERIFY2(main, qPrintable("no main window; the program said: " + home->errors()));
        verifyStartedFromTheEntry();
    }
    // The window is of the process the session manager started from the copied entry.
    void verifyStartedFromTheEntry() {
        const auto pid = home->pid();
        QVERIFY2(pid, "the session manager did not start the installed program from the entry");
        QCOMPARE(x->property(main, "_NET_WM_PID"), std::vector<unsigned long>{ulong(*pid)});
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
            session = startSessionManager(home->environment(), home->log());
            main = x->waitForClient(QStringLiteral("ZARN-ON-V2"), 30000).value_or(0);
            QVERIFY2(main, qPrintable("no main window; the program said: " + home->errors()));
            verifyStartedFromTheEntry();
            if (QTest::currentTestFailed())
                return;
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
