// The Wayland desktop in a compositor's session: each tap reaches the compositor itself, as the
// tests' own idle and keyboard clients see it.

#include "platform/adaptor.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_keyboard_state.h"
#include "probe.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using platform::Desktop;

namespace {

// A socket of the test's own between one client and the session's compositor, passing on
// bytes and file descriptors both ways, that can put messages of its own into what the client
// is sent.
class WaylandProxy {
public:
    WaylandProxy() {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
        compositor_ = display.startsWith('/') ? display : runtime + '/' + display;
        name_ = QStringLiteral("zarn-proxy-%1").arg(::getpid());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = at(runtime + '/' + name_);
        ::unlink(address.sun_path);
        if (::bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0)
            name_.clear();
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    ~WaylandProxy() {
        stop_ = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        thread_.join();
        ::unlink(at(qEnvironmentVariable("XDG_RUNTIME_DIR") + '/' + name_).sun_path);
        for (const int fd : {listener_, wake_, client_, server_})
            if (fd >= 0)
                ::close(fd);
    }
    WaylandProxy(const WaylandProxy &) = delete;
    WaylandProxy &operator=(const WaylandProxy &) = delete;

    // What WAYLAND_DISPLAY names for a client that is to come through here.
    QString name() const { return name_; }

    // Sent to the client as if from the compositor, between two of its messages.
    void inject(const QByteArray &bytes) {
        {
            std::lock_guard lock(mutex_);
            injected_ += bytes;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

private:
    static sockaddr_un at(const QString &path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(),
                     sizeof address.sun_path - 1);
        return address;
    }

    // One message's bytes and descriptors from one side to the other; false at the end.
    static bool pass(int from, int to) {
        char bytes[65536];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 28)];
        iovec io{bytes, sizeof bytes};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(from, &message, MSG_CMSG_CLOEXEC);
        if (got <= 0)
            return false;
        io.iov_len = std::size_t(got);
        if (message.msg_controllen == 0)
            message.msg_control = nullptr;
        const bool sent = ::sendmsg(to, &message, MSG_NOSIGNAL) == got;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
                for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i)
                    ::close(reinterpret_cast<int *>(CMSG_DATA(c))[i]);
        return sent;
    }

    void run() {
        pollfd first[] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        while (!stop_ && ::poll(first, 2, -1) >= 0 && !(first[0].revents & POLLIN))
            drainWake();
        if (stop_)
            return;
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = at(compositor_);
        if (::connect(server_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return;
        while (!stop_) {
            pollfd fds[] = {{client_, POLLIN, 0}, {server_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0)
                return;
            if (fds[2].revents & POLLIN) {
                drainWake();
                std::lock_guard lock(mutex_);
                if (!injected_.isEmpty() &&
                    ::send(client_, injected_.data(), std::size_t(injected_.size()),
                           MSG_NOSIGNAL) != ssize_t(injected_.size()))
                    return;
                injected_.clear();
            }
            if ((fds[0].revents & (POLLIN | POLLHUP)) && !pass(client_, server_))
                return;
            if ((fds[1].revents & (POLLIN | POLLHUP)) && !pass(server_, client_))
                return;
        }
    }

    void drainWake() {
        std::uint64_t count;
        [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
    }

    QString compositor_, name_;
    int listener_ = -1, wake_ = -1, client_ = -1, server_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    QByteArray injected_;
    std::thread thread_;
};

// A Wayland event as the compositor writes it: the object, the size and opcode, the arguments
// (each a 32-bit word; a string its length with the NUL, then its bytes padded to 4).
class WaylandEvent {
public:
    WaylandEvent(std::uint32_t object, std::uint16_t opcode) : object_(object), opcode_(opcode) {}
    WaylandEvent &word(std::uint32_t w) {
        args_.append(reinterpret_cast<const char *>(&w), sizeof w);
        return *this;
    }
    WaylandEvent &text(const QByteArray &t) {
        word(std::uint32_t(t.size() + 1));
        args_ += t + QByteArray(4 - t.size() % 4, '\0');
        return *this;
    }
    operator QByteArray() const {
        WaylandEvent header(object_, opcode_);
        header.word(object_).word(std::uint32_t(8 + args_.size()) << 16 | opcode_);
        return header.args_ + args_;
    }

private:
    std::uint32_t object_;
    std::uint16_t opcode_;
    QByteArray args_;
};

} // namespace

class TestWaylandDesktop : public QObject {
    Q_OBJECT

    std::unique_ptr<platform::x11::X11Desktop> xwayland;
    std::unique_ptr<platform::wayland::WaylandDesktop> desktop;
    std::unique_ptr<Probe> keyboard, idle;

private slots:
    void initTestCase() {
        xwayland = std::make_unique<platform::x11::X11Desktop>();
        desktop = std::make_unique<platform::wayland::WaylandDesktop>(*xwayland, true,
                                                                      platform::x11::numLockLocked);
        if (qgetenv("ZARN_EXPECT_NUM_LOCK") != "0")
            QVERIFY2(desktop->limitation().isEmpty(), qPrintable(desktop->limitation()));
    }
    void init() {
        // The last test's seat has lost its keyboard, and it needs no clients of the test's own.
        if (QTest::currentTestFunction() == QByteArrayView("aProtocolErrorEndsTheReading"))
            return;
        keyboard = std::make_unique<Probe>(QStringList{"numlock"});
        QVERIFY2(keyboard->next("focus"), "the keyboard client never had the focus");
        QVERIFY(keyboard->next("numlock off"));
        idle = std::make_unique<Probe>(QStringList{"idle", "300"});
        QVERIFY(idle->next("idle"));
    }
    void cleanup() {
        idle.reset();
        keyboard.reset();
    }
    void cleanupTestCase() {
        desktop.reset();
        xwayland.reset();
    }

    // Wayland clients' windows opened and closed one after another, as over a long session: the
    // compositor numbers each afresh, and the adaptor keeps a handle only for the foreground and
    // our window.
    void closedToplevelsLeaveNoHandles() {
        QWidget ours;
        ours.resize(200, 100);
        ours.show();
        platform::DesktopModule1 module1(*desktop);
        // In front first, so that its activation, late on a loaded machine, cannot take the
        // focus from a probe.
        QVERIFY(x11test::waitFor([&] {
            return module1.hWnd(ours) != 0 && module1.GetForegroundWindow() == module1.hWnd(ours);
        }));
        QSet<std::int32_t> given;
        for (int i = 0; i < 20; ++i) {
            // The windows in front before this one: under load the desktop can still name one
            // of them after the new one has the keyboard.
            const std::int32_t before = module1.GetForegroundWindow();
            const std::int32_t own = module1.hWnd(ours);
            std::int32_t h = 0;
            {
                Probe wayland({"numlock"});
                QVERIFY(wayland.next("focus"));
                QVERIFY(x11test::waitFor([&] {
                    h = module1.GetForegroundWindow();
                    return h != 0 && h != before && h != own && !given.contains(h);
                }));
                given.insert(h);
                QVERIFY(module1.windowsKnown() <= 2);
            }
            QVERIFY(x11test::waitFor([&] { return module1.GetForegroundWindow() != h; }));
            QVERIFY(module1.windowsKnown() <= 2);
        }
    }

    // Each tap resets the compositor's idle timer and toggles the session's Num Lock; two leave
    // it as it was, whichever way it began, and the focused window receives no key but Num Lock.
    // Where no key of the session's layout carries Num Lock, nothing is sent and the program
    // says so.
    void tapsResetIdleAndToggleNumLock_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("Num Lock off") << false;
        QTest::newRow("Num Lock on") << true;
    }
    void tapsResetIdleAndToggleNumLock() {
        QFETCH(bool, on);
        QStringList seen;
        if (qgetenv("ZARN_EXPECT_NUM_LOCK") == "0") {
            if (on)
                QSKIP("no key carries Num Lock, so nothing can turn it on");
            QVERIFY2(desktop->limitation().contains("carries Num Lock"),
                     qPrintable(desktop->limitation()));
            QVERIFY(!desktop->reachesIdleTime());
            desktop->tapNumLock();
            desktop->tapNumLock();
            QVERIFY2(!idle->next("resumed", 3000), "input reached the compositor");
            QVERIFY(!keyboard->nextOf({}, 500, &seen));
            QVERIFY2(seen.filter(QRegularExpression("^key |^numlock")).isEmpty(),
                     qPrintable(seen.join(", ")));
            return;
        }
        QVERIFY(desktop->reachesIdleTime());
        if (on) {
            desktop->tapNumLock();
            QVERIFY(keyboard->nextOf({"numlock on"}, 10000, &seen));
            QVERIFY(idle->next("resumed"));
            QVERIFY(idle->next("idle"));
        }
        const QStringList states = on ? QStringList{"numlock off", "numlock on"}
                                      : QStringList{"numlock on", "numlock off"};
        for (const QString &state : states) {
            desktop->tapNumLock();
            QVERIFY2(idle->next("resumed"), "the compositor's idle timer was not reset");
            QVERIFY2(keyboard->nextOf({state}, 10000, &seen), qPrintable(state));
            QVERIFY(idle->next("idle"));
        }
        QStringList after; // what else comes
        QVERIFY(!keyboard->nextOf({}, 500, &after));
        const QStringList keys = (seen + after).filter(QRegularExpression("^key "));
        QVERIFY2(keys.size() == keys.count("key Num_Lock"), qPrintable(seen.join(", ")));
        const QStringList later = after.filter(QRegularExpression("^numlock"));
        QVERIFY2(later.size() == later.count(states.last()), qPrintable(after.join(", ")));
        if (on) { // as the next test expects it
            desktop->tapNumLock();
            QVERIFY(keyboard->next("numlock off"));
        }
    }

    // The compositor's idle notifications tell whether a tap was seen: input since a mark made
    // while the seat was idle, none without a tap, and nothing either way when the seat was in
    // use at the mark.
    void idleWatchTellsWhetherTheCompositorSawInput() {
        if (qgetenv("ZARN_EXPECT_NUM_LOCK") == "0")
            QSKIP("no key carries Num Lock");
        platform::IdleWatch *watch = desktop->idleWatch();
        QVERIFY2(watch, "the compositor tells no idle time");
        const auto answer = [&] {
            std::optional<std::optional<bool>> seen;
            watch->inputSinceMark([&](std::optional<bool> s) { seen = s; });
            return seen.value();
        };
        QTest::qWait(2500); // the seat idle for longer than the watch's time
        watch->mark();
        desktop->tapNumLock();
        QCOMPARE(answer(), std::optional<bool>(true));
        watch->mark(); // the seat in use: the tap was just now
        desktop->tapNumLock();
        QCOMPARE(answer(), std::optional<bool>());
        QTest::qWait(2500);
        watch->mark();
        QTest::qWait(100);
        QCOMPARE(answer(), std::optional<bool>(false));
    }

    // The virtual keyboard takes the keymap of the user's keyboard: the focused window never
    // sees another layout, and Num Lock locks in that layout as on the user's keyboard.
    void tapsKeepTheUsersKeymap() {
        if (qgetenv("ZARN_COMPOSITOR") != "sway")
            QSKIP("only wlroots compositors take virtual keyboards");
        Probe user({"user", "fr"});
        QVERIFY(user.next("ready"));
        QVERIFY2(keyboard->next("layout French"), "the user's keyboard is not the seat's");
        QStringList seen;
        for (const char *state : {"numlock on", "numlock off"}) {
            desktop->tapNumLock();
            QVERIFY2(keyboard->nextOf({state}, 10000, &seen), state);
        }
        QVERIFY(!keyboard->nextOf({}, 500, &seen));
        const QStringList layouts = seen.filter(QRegularExpression("^layout "));
        QVERIFY2(layouts.size() == layouts.count("layout French"), qPrintable(seen.join(", ")));
    }

    // A session whose Num Lock is on as the program starts: the focused window sees it go off
    // and on again, and never our keyboard's own state. The compositor told Xwayland the
    // session's state when its window (the program's own, at start) had the focus.
    void tapsStartFromTheSessionsNumLock() {
        if (qgetenv("ZARN_COMPOSITOR") != "sway")
            QSKIP("KWin's fake input taps the session's own keyboard");
        if (qgetenv("ZARN_EXPECT_NUM_LOCK") == "0")
            QSKIP("no key carries Num Lock");
        Probe user({"user", qEnvironmentVariable("XKB_DEFAULT_LAYOUT"),
                    qEnvironmentVariable("XKB_DEFAULT_VARIANT", "-"), "num-lock"});
        QVERIFY(user.next("ready"));
        x11test::XClient x;
        const XWindow ours =
            x.createWindow(QStringLiteral("the program at start"), {0, 0, 200, 100});
        x.activate(ours);
        QVERIFY2(x11test::waitFor([&] { return x.numLockOn(); }), "Xwayland never saw Num Lock");
        Probe focused({"numlock"});
        QVERIFY(focused.next("focus"));
        QVERIFY(focused.next("numlock on"));
        auto started = std::make_unique<platform::wayland::WaylandDesktop>(
            *xwayland, true, platform::x11::numLockLocked);
        // sway shows a new keyboard's empty state until its first modifiers, which follow its
        // keymap at once: what stays shown is the session's.
        QStringList shown;
        focused.nextOf({}, 1000, &shown);
        const QStringList states = shown.filter(QRegularExpression("^numlock"));
        QVERIFY2(states.isEmpty() || states.last() == "numlock on", qPrintable(shown.join(", ")));
        started->tapNumLock();
        QVERIFY(focused.next("numlock off"));
        started->tapNumLock();
        QVERIFY(focused.next("numlock on"));
        QVERIFY2(!focused.next("numlock off", 1000), "Num Lock did not stay as it began");
        // The seat's keyboard was that desktop's, now gone: ours again, which takes the
        // session's Num Lock too, and turns it off as the next test expects.
        started.reset();
        desktop->tapNumLock();
        QVERIFY(focused.next("numlock off"));
    }

    // A desktop that starts while a window has the focus gives its keyboard the seat's keymap
    // from the first: the focused window never sees the layout the program would take from its
    // own environment.
    void startingShowsTheFocusedWindowNoOtherLayout() {
        if (qgetenv("ZARN_COMPOSITOR") != "sway")
            QSKIP("only wlroots compositors take virtual keyboards");
        if (qgetenv("ZARN_EXPECT_NUM_LOCK") == "0")
            QSKIP("no key carries Num Lock: the seat's keyboard could not be made ours again");
        const QByteArray layout = qgetenv("XKB_DEFAULT_LAYOUT"),
                         variant = qgetenv("XKB_DEFAULT_VARIANT");
        const bool french = layout == "fr";
        qputenv("XKB_DEFAULT_LAYOUT", french ? "us" : "fr");
        qunsetenv("XKB_DEFAULT_VARIANT");
        auto started = std::make_unique<platform::wayland::WaylandDesktop>(
            *xwayland, true, platform::x11::numLockLocked);
        qputenv("XKB_DEFAULT_LAYOUT", layout);
        qputenv("XKB_DEFAULT_VARIANT", variant);
        QStringList shown;
        keyboard->nextOf({}, 1000, &shown);
        const QString other = french ? "layout English (US)" : "layout French";
        QVERIFY2(!shown.contains(other), qPrintable(shown.join(", ")));
        // The seat's keyboard was that desktop's, now gone: ours again, Num Lock as it was.
        started.reset();
        desktop->tapNumLock();
        QVERIFY(keyboard->next("numlock on"));
        desktop->tapNumLock();
        QVERIFY(keyboard->next("numlock off"));
    }

    // The foreground as the keeper sees it follows the focus between an Xwayland window of
    // ours and a Wayland client's window, which has no topmost band.
    void foregroundFollowsTheFocus() {
        x11test::XClient x;
        QWidget ours;
        ours.setWindowTitle(QStringLiteral("foreground test"));
        ours.resize(200, 100);
        ours.show();
        const auto id = desktop->windowOf(ours);
        QVERIFY(x.waitForClient(QStringLiteral("foreground test")));
        x.activate(id);
        QVERIFY(x11test::waitFor([&] { return desktop->foregroundWindow() == id; }));

        Probe wayland({"numlock"}); // a new window takes the focus
        QVERIFY(wayland.next("focus"));
        // Between Xwayland's giving up the focus and the compositor's word on its new window,
        // no window is in the foreground.
        Desktop::WindowId other = 0;
        QVERIFY(x11test::waitFor([&] {
            other = desktop->foregroundWindow();
            return other != id && other != 0;
        }));
        QVERIFY(!desktop->setTopmost(other, true));

        x.activate(id);
        QVERIFY(x11test::waitFor([&] { return desktop->foregroundWindow() == id; }));
        QVERIFY(desktop->setTopmost(id, true));
        // Where Xwayland's window manager has no band, not even our window is put into it.
        // Last: the seat is left without the keyboard it last used.
        QVERIFY(!platform::wayland::WaylandDesktop(*xwayland, false).setTopmost(id, true));
    }

    // A compositor that ends the connection with a protocol error, an event of the same read
    // still queued (the display's own events are dispatched first): the reading stops rather
    // than retrying for ever, and the next tap says the compositor is lost. Last, as sway
    // leaves the seat a keymap without Num Lock once that desktop's virtual keyboard is gone.
    void aProtocolErrorEndsTheReading() {
        WaylandProxy proxy;
        QVERIFY2(!proxy.name().isEmpty(), "no socket of the test's own");
        const QByteArray display = qgetenv("WAYLAND_DISPLAY");
        qputenv("WAYLAND_DISPLAY", proxy.name().toUtf8());
        auto proxied = std::make_unique<platform::wayland::WaylandDesktop>(
            *xwayland, true, platform::x11::numLockLocked);
        qputenv("WAYLAND_DISPLAY", display);
        // The registry is the client's first object after the display (1): id 2. A new global
        // on it, then wl_display.error naming it.
        proxy.inject(QByteArray(WaylandEvent(2, 0).word(0xfffff000).text("zarn_test").word(1)) +
                     QByteArray(WaylandEvent(1, 0).word(2).word(0).text("refused")));
        QTest::qWait(500); // the event loop reads them
        // A retry that never ends would hold this thread; the watch fails the test instead.
        std::atomic<bool> done{false};
        std::thread watch([&done] {
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done)
                qFatal("the tap never returned: the reading retries for ever");
        });
        QString message;
        try {
            proxied->tapNumLock();
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        }
        done = true;
        watch.join();
        QCOMPARE(message, QStringLiteral("Num Lock cannot be tapped: the compositor refused a "
                                         "request (wl_registry error 0)."));
    }
};

QTEST_MAIN(TestWaylandDesktop)
#include "test_wayland_desktop.moc"
