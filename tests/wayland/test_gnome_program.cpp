// The installed program in a headless GNOME session (mutter with its desktop portal and session
// manager, each started and ended here), answered by the test as a user answers the portal's
// consent dialog, and seen from outside: the compositor's idle time and idle watches, the
// session manager's inhibitors, Num Lock, what the program tells.

#include "gnome_services.h"
#include "support/atspi.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QSignalSpy>
#include <QTest>

using x11test::XClient;

namespace {

using namespace gnometest;

const QString mutter = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString idleMonitor = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString idlePath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");

// The compositor's own pointer, in a remote desktop session of the test's connection: a click
// there is the compositor's input, which XTest's on Xwayland is not.
class MutterPointer {
public:
    MutterPointer() {
        const QDBusMessage reply = call(mutter, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                        mutter, QStringLiteral("CreateSession"));
        session_ = qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
        session(QStringLiteral("Start"));
    }
    ~MutterPointer() { session(QStringLiteral("Stop")); }

    // Relative moves only need no screen cast stream: first into the corner, then to the point.
    void click(QPoint screen) {
        session(QStringLiteral("NotifyPointerMotionRelative"), {-10000.0, -10000.0});
        session(QStringLiteral("NotifyPointerMotionRelative"),
                {double(screen.x()), double(screen.y())});
        session(QStringLiteral("NotifyPointerButton"), {272, true}); // BTN_LEFT
        session(QStringLiteral("NotifyPointerButton"), {272, false});
    }

private:
    void session(const QString &method, const QVariantList &args = {}) {
        const QDBusMessage reply =
            call(mutter, session_, mutter + QStringLiteral(".Session"), method, args);
        if (reply.type() == QDBusMessage::ErrorMessage)
            throw std::runtime_error(qPrintable(method + ": " + reply.errorMessage()));
    }
    QString session_;
};

// What the consent dialog tells the desktop's accessibility bus of itself, where its controls'
// focus shows, which no picture does. The bus is the one the session's accessibility service
// started, which the toolkit finds on the session bus.
class Accessibility {
public:
    Accessibility()
        : bus_(QDBusConnection::connectToBus(
              call(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                   QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"))
                  .arguments()
                  .value(0)
                  .toString(),
              QStringLiteral("a11y"))),
          tree_(bus_, 2000) {}
    ~Accessibility() { QDBusConnection::disconnectFromBus(QStringLiteral("a11y")); }

    // The states (AT-SPI's bits) of the first object of that role and name in any program.
    std::optional<quint64> state(const QString &role, const QString &name) {
        return find(atspi::root, role, name, 0);
    }

private:
    std::optional<quint64> find(const atspi::Object &o, const QString &role, const QString &name,
                                int depth) {
        // GTK names a button by its mnemonic and then its label: "_Share Share".
        const QString own = tree_.name(o);
        if ((own == name || own.endsWith(u' ' + name)) && tree_.role(o) == role)
            return tree_.state(o);
        if (depth > 30)
            return std::nullopt;
        for (const atspi::Object &child : tree_.children(o))
            if (auto state = find(child, role, name, depth + 1))
                return state;
        return std::nullopt;
    }

    QDBusConnection bus_;
    atspi::Tree tree_;
};

uint idleTime() {
    return call(idleMonitor, idlePath, idleMonitor, QStringLiteral("GetIdletime"))
        .arguments()
        .value(0)
        .toUInt();
}

} // namespace

class TestGnomeProgram : public QObject {
    Q_OBJECT

    std::unique_ptr<XClient> x;
    std::vector<std::unique_ptr<Service>> services;
    std::unique_ptr<x11test::ProgramRun> run;
    XWindow main = 0;
    XWindow dialog = 0;

    // The portal's answers to the program's requests, overheard on the bus: code, results.
    std::vector<std::pair<uint, QVariantMap>> answers;

    QString messages() { return QString::fromUtf8(run->process().readAllStandardError()); }

    // The consent dialog answered as a user answers it: a click gives it the focus, then the
    // keyboard turns on remote interaction and shares (allow), or closes it. Each key waits
    // until the dialog has taken the one before, as a user looking at it waits.
    void answer(bool allow) {
        MutterPointer pointer;
        // On its title, where a click presses no control.
        const QRect frame = x->frameGeometry(dialog);
        // The program's window activates itself once it is mapped, which on a loaded machine can
        // come after the click: clicked again until the dialog holds the focus.
        bool focused = false;
        for (int attempt = 0; attempt < 10 && !focused; ++attempt) {
            pointer.click({frame.center().x(), frame.top() + 8});
            focused = x11test::waitFor(
                [&] { return x->activeWindow() == dialog && x->inputFocus() != x->root(); }, 2000);
        }
        QVERIFY2(focused, "the consent dialog never had the focus");
        // The dialog itself knows it is in front and has its switch's row focused: keys before
        // that were once taken for a refusal.
        Accessibility a11y;
        const QString window = QStringLiteral("Remote desktop");
        const QString row = QStringLiteral("Allow remote interaction");
        const QString share = QStringLiteral("Share");
        const auto has = [&](const QString &role, const QString &name, quint64 bits) {
            const auto state = a11y.state(role, name);
            return state && (*state & bits) == bits;
        };
        QVERIFY2(x11test::waitFor(
                     [&] {
                         return has(QStringLiteral("window"), window, atspi::active) &&
                                has(QStringLiteral("list item"), row, atspi::focused);
                     },
                     30000),
                 "the consent dialog's switch was never focused");
        if (!allow) {
            x->key(QStringLiteral("Escape"));
        } else {
            // Share can take the focus only once the switch is on: until then the key back
            // passes over it to Cancel.
            x->key(QStringLiteral("space"));
            QVERIFY2(x11test::waitFor(
                         [&] {
                             return has(QStringLiteral("switch"), row, atspi::checked) &&
                                    has(QStringLiteral("button"), share, atspi::sensitive);
                         },
                         30000),
                     "the consent dialog's switch never turned on");
            // Back to Share, in the title bar.
            x->key(QStringLiteral("Shift_L+Tab"));
            QVERIFY2(
                x11test::waitFor(
                    [&] { return has(QStringLiteral("button"), share, atspi::focused); }, 30000),
                "the focus never reached Share");
            x->key(QStringLiteral("space"));
        }
        QVERIFY2(x11test::waitFor([&] { return !x->viewable(dialog); }, 30000),
                 "the consent dialog stayed");
        if (allow)
            sessionStarted();
    }

    // The portal's answer to the program's start of the session: the keyboard given.
    void sessionStarted() {
        QVERIFY2(x11test::waitFor(
                     [&] {
                         return std::any_of(answers.begin(), answers.end(), [](const auto &a) {
                             return a.first != 0 || a.second.contains(QStringLiteral("devices"));
                         });
                     },
                     60000),
                 "the portal did not start the session");
        QCOMPARE(answers.back().first, 0u);
        QCOMPARE(answers.back().second.value(QStringLiteral("devices")).toUInt() & 1, 1u);
    }

private slots:
    // The portal's GNOME backend and the portal itself, which reads what its backend offers when
    // it starts.
    void startPortal() {
        // The accessibility bus the portal's dialog tells its focus on.
        services.push_back(
            std::make_unique<Service>(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                                      QStringList{}, QStringLiteral("org.a11y.Bus")));
        services.push_back(std::make_unique<Service>(
            QStringLiteral("/usr/libexec/xdg-desktop-portal-gnome"), QStringList{},
            QStringLiteral("org.freedesktop.impl.portal.desktop.gnome"),
            QStringList{QStringLiteral("GDK_BACKEND=x11")}));
        services.push_back(std::make_unique<Service>(
            QStringLiteral("/usr/libexec/xdg-desktop-portal"), QStringList{},
            QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // The portal's dialog, once the program has asked.
    void waitForConsent() {
        const auto consent = x->waitForClient(QStringLiteral("Remote desktop"));
        QVERIFY2(consent, "the portal asked nothing");
        dialog = *consent;
    }

    // Once the portal's keyboard is the program's: Num Lock goes on and comes back off at the
    // heartbeat in the compositor's keyboard state, which it hands to the focused window (an X
    // window of the test's own: mutter 43 ends when the Wayland probe's window maps headless),
    // and the compositor's idle time is reset.
    void heartbeatReachesMutter() {
        const XWindow watcher =
            x->createWindow(QStringLiteral("Num Lock watcher"), {400, 600, 200, 100});
        x->activate(watcher);
        QVERIFY(x11test::waitFor([&] { return x->inputFocus() == watcher; }));
        QVERIFY(!x->numLockOn());
        QVERIFY(x11test::waitFor([] { return idleTime() > 5000; }, 20000));
        QVERIFY2(x11test::waitFor([&] { return x->numLockOn(); }, 320000),
                 "no Num Lock tap in 320 s");
        QVERIFY2(idleTime() < 5000, "the tap did not reach the compositor's idle time");
        QVERIFY2(x11test::waitFor([&] { return !x->numLockOn(); }), "Num Lock stayed on");
        QVERIFY(run->process().state() == QProcess::Running);
        QCOMPARE(messages().count("did not see"), 0);
    }

    // A portal that comes late, as while a login still starts it: the program starts on the
    // session manager alone, and the portal follows ten seconds later.
    bool portalComesLate() const {
        return QTest::currentTestFunction() == QLatin1String("portalArrivingLaterIsUsed");
    }

private slots:
    void init() {
        x = std::make_unique<XClient>();
        answers.clear();
        if (!portalComesLate())
            startPortal();
        services.push_back(startSessionManager());
        QVERIFY(named(idleMonitor));

        const QString request = QStringLiteral("org.freedesktop.portal.Request");
        bus().interface()->call(QStringLiteral("AddMatch"),
                                QStringLiteral("type='signal',interface='%1',member='Response',"
                                               "eavesdrop='true'")
                                    .arg(request));
        QVERIFY(bus().connect({}, {}, request, QStringLiteral("Response"), this,
                              SLOT(response(uint, QVariantMap))));

        run = std::make_unique<x11test::ProgramRun>(QStringLiteral(ZARN_INSTALLED_PROGRAM));
        run->process().setProcessChannelMode(QProcess::SeparateChannels);
        run->process().setReadChannel(QProcess::StandardError);
        run->start();
        main = run->waitForMainWindow(*x);
        QVERIFY2(main, "no main window through Xwayland");
        if (!portalComesLate())
            waitForConsent();
    }
    void cleanup() {
        run.reset();
        while (!services.empty())
            services.pop_back(); // the session manager first, the portal's backend last
        x.reset();
    }

    // Allowed: the portal starts the program's session with its keyboard, nothing is kept from
    // the program, and the session manager's idle inhibitor is held beside the taps until the
    // program ends.
    void allowedTapsKeepTheInhibitor() {
        answer(true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(x11test::waitFor([] { return inhibitedActions() & 8; }, 10000),
                 "no idle inhibitor beside the taps");
        QVERIFY(x->viewable(main));
        QCOMPARE(messages().count("kept from idling"), 0);
        x->closeThroughManager(main);
        QCOMPARE(run->waitForExit(), std::optional<int>(0));
        QCOMPARE(inhibitedActions() & 8, 0u);
    }

    // Refused: the session manager keeps the session from idling while the program runs, the
    // program says so, and the window goes on with its work.
    void refusedKeepsTheSessionFromIdling() {
        answer(false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(x11test::waitFor([] { return inhibitedActions() & 8; }, 10000),
                 "no idle inhibitor");
        QVERIFY(x11test::waitFor([&] {
            run->process().waitForReadyRead(10);
            return run->process().peek(1 << 16).contains("kept from idling without key input");
        }));

        QSignalSpy fired(this, SIGNAL(watchFired(uint)));
        QVERIFY(bus().connect(idleMonitor, idlePath, idleMonitor, QStringLiteral("WatchFired"),
                              this, SIGNAL(watchFired(uint))));
        const uint watch = call(idleMonitor, idlePath, idleMonitor, QStringLiteral("AddIdleWatch"),
                                {quint64(1000)})
                               .arguments()
                               .value(0)
                               .toUInt();
        // Nothing to wait for: a watch that would fire after a second, given four.
        QVERIFY(!fired.wait(4000));
        QVERIFY(x->viewable(main));

        run.reset();
        QVERIFY2(x11test::waitFor([] { return !(inhibitedActions() & 8); }),
                 "the inhibitor stayed");
        QVERIFY2(fired.wait(10000), "the idle watch fires once the program has ended");
        QCOMPARE(fired.first().first().toUInt(), watch);
    }

    // A whole heartbeat once allowed.
    void heartbeatReachesTheCompositor() {
        answer(true);
        if (QTest::currentTestFailed())
            return;
        heartbeatReachesMutter();
    }

    // The program started before the portal: the session manager keeps the session from idling
    // meanwhile, the consent is asked once the portal comes, and then the heartbeat reaches
    // mutter.
    void portalArrivingLaterIsUsed() {
        QVERIFY2(x11test::waitFor([] { return inhibitedActions() & 8; }, 10000),
                 "no idle inhibitor while there is no portal");
        QTest::qWait(10000);
        QVERIFY(!x->waitForClient(QStringLiteral("Remote desktop"), 10));
        startPortal();
        waitForConsent();
        if (QTest::currentTestFailed())
            return;
        answer(true);
        if (QTest::currentTestFailed())
            return;
        heartbeatReachesMutter();
    }

    void response(uint code, const QVariantMap &results) { answers.emplace_back(code, results); }

signals:
    void watchFired(uint id);
};

QTEST_MAIN(TestGnomeProgram)
#include "test_gnome_program.moc"
