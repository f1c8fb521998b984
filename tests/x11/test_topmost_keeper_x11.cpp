// The topmost keeper with the real X11 backends under openbox, next to windows of another client:
// what enters and leaves the topmost band, the stacking order, and what must not change (the
// active window, the input focus, every window's place and size). The keeper's timer runs on
// the virtual clock, so each tick happens exactly when the test says.

#include "platform/adaptor.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_window_system.h"
#include "scanner_window/zarn_on_main.h"
#include "support/test_platform.h"
#include "support/x11_support.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTest>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

using namespace x11test;

namespace {

// X errors on the toolkit's connection, which the toolkit only reports as debug messages.
QStringList xErrors;
QtMessageHandler testHandler = nullptr;

void collectXErrors(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.contains(QLatin1String("XCB error")))
        xErrors << message;
    else if (type != QtDebugMsg || qstrcmp(context.category, "qt.qpa.xcb") != 0)
        testHandler(type, context, message);
}

// The real Module1 with every call and its result recorded; can act between the two queries.
class ObservedModule1 : public platform::Module1 {
public:
    explicit ObservedModule1(platform::Module1 &real) : real_(real) {}

    QStringList calls;
    std::function<void(std::int32_t)> afterFirstQuery; // runs once, then is cleared

    std::int32_t GetForegroundWindow() override {
        const std::int32_t h = real_.GetForegroundWindow();
        calls << QStringLiteral("GetForegroundWindow=%1").arg(h);
        if (auto act = std::exchange(afterFirstQuery, nullptr))
            act(h);
        return h;
    }
    std::int32_t SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter, std::int32_t X,
                              std::int32_t Y, std::int32_t cx, std::int32_t cy,
                              std::int32_t wFlags) override {
        const std::int32_t r = real_.SetWindowPos(hWnd, hWndInsertAfter, X, Y, cx, cy, wFlags);
        calls << QStringLiteral("SetWindowPos(%1,%2,%3)=%4")
                     .arg(hWnd)
                     .arg(hWndInsertAfter)
                     .arg(wFlags)
                     .arg(r);
        return r;
    }
    std::int32_t hWnd(QWidget &window) override { return real_.hWnd(window); }

private:
    platform::Module1 &real_;
};

QString query(XWindow w) {
    return QStringLiteral("GetForegroundWindow=%1").arg(w);
}
QString demoted(XWindow w, int result) {
    return QStringLiteral("SetWindowPos(%1,-2,3)=%2").arg(w).arg(result);
}
QString promoted(XWindow w) {
    return QStringLiteral("SetWindowPos(%1,-1,3)=1").arg(w);
}

std::vector<XWindow> without(std::vector<XWindow> list, XWindow w) {
    std::erase(list, w);
    return list;
}

// Lets every error of requests made so far on the toolkit's connection reach the handler: a
// round trip reads them off the connection, the toolkit's event thread then hands them over.
void flushXErrors() {
    xcb_connection_t *c =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QTest::qWait(50);
}

qsizetype indexIn(const std::vector<XWindow> &list, XWindow w) {
    const auto it = std::find(list.begin(), list.end(), w);
    return it == list.end() ? -1 : it - list.begin();
}

} // namespace

class TestTopmostKeeperX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<XClient> x;
    std::unique_ptr<TestPlatform> test;
    std::unique_ptr<platform::x11::X11WindowSystem> windows;
    std::unique_ptr<platform::x11::X11Desktop> desktop;
    std::unique_ptr<platform::DesktopModule1> module1;
    std::unique_ptr<ObservedModule1> observed;
    std::unique_ptr<platform::Platform> platform;
    std::unique_ptr<ZARN_ON_MAIN> window;
    XWindow main = 0, pinned = 0, plain = 0; // pinned is in the topmost band, plain is not

    bool above(XWindow w) const {
        return x->atomNames(w, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE");
    }
    std::vector<QRect> frames() const {
        return {x->frameGeometry(main), x->frameGeometry(pinned), x->frameGeometry(plain)};
    }
    // Activates w and waits until the manager has raised it within its band.
    bool activate(XWindow w) {
        x->activate(w);
        return waitFor([&] {
            const auto s = x->stacking();
            for (XWindow other : {main, pinned, plain})
                if (above(other) == above(w) && indexIn(s, other) > indexIn(s, w))
                    return false;
            return x->activeWindow() == w && x->inputFocus() == w;
        });
    }
    // Waits until the manager has handled every request sent so far: it answers a frame
    // extents request only after those before it.
    bool managerCaughtUp() {
        Display *d = x->display();
        const XWindow probe = XCreateSimpleWindow(d, x->root(), 0, 0, 10, 10, 0, 0, 0);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = probe;
        event.xclient.message_type = x->atom("_NET_REQUEST_FRAME_EXTENTS");
        event.xclient.format = 32;
        XSendEvent(d, x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x->sync();
        const bool answered =
            waitFor([&] { return x->property(probe, "_NET_FRAME_EXTENTS").size() == 4; });
        x->destroyWindow(probe);
        return answered;
    }
    void tick() {
        observed->calls.clear();
        test->clock.advance(1000);
    }
    // One tick with w in the foreground, and the manager done with what it sent.
    bool promotedBeside(XWindow w) {
        if (!activate(w))
            return false;
        tick();
        return waitFor([&] { return above(main) && x->stacking().back() == main; }) &&
               managerCaughtUp();
    }

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.xcb.debug=true"));
        testHandler = qInstallMessageHandler(collectXErrors);
    }
    void cleanupTestCase() { qInstallMessageHandler(testHandler); }

    void init() {
        x = std::make_unique<XClient>();
        test = std::make_unique<TestPlatform>();
        windows = std::make_unique<platform::x11::X11WindowSystem>();
        desktop = std::make_unique<platform::x11::X11Desktop>();
        module1 = std::make_unique<platform::DesktopModule1>(*desktop);
        observed = std::make_unique<ObservedModule1>(*module1);
        platform.reset(new platform::Platform{
            test->clock, test->settings, test->executable, *windows, *observed, test->shell, {}});
        window = std::make_unique<ZARN_ON_MAIN>(*platform);
        window->load();
        window->show();
        main = x->waitForClient(QStringLiteral("ZARN-ON-V2")).value_or(0);
        QVERIFY(main);
        QCOMPARE(XWindow(module1->hWnd(*window)), main);
        // The window activates itself once it is mapped; on a loaded machine that can come late
        // enough to undo what a test has set up.
        QTRY_COMPARE(x->activeWindow(), main);
        pinned = x->createWindow(QStringLiteral("pinned"), QRect(400, 300, 240, 160), true);
        plain = x->createWindow(QStringLiteral("plain"), QRect(520, 380, 240, 160));
        QVERIFY(above(pinned));
        QVERIFY(!above(main) && !above(plain));
        xErrors.clear();
    }
    void cleanup() {
        window.reset();
        platform.reset();
        observed.reset();
        module1.reset();
        desktop.reset();
        windows.reset();
        test.reset();
        for (XWindow w : {pinned, plain})
            x->destroyWindow(w); // a window a test destroyed itself only raises an ignored error
        x.reset();
        flushXErrors();
        QVERIFY2(xErrors.isEmpty(), qPrintable(xErrors.join('\n')));
    }

    void foregroundAtTheTick_data() {
        QTest::addColumn<QString>("foreground");
        QTest::newRow("the main window") << "main";
        QTest::newRow("another client's topmost window") << "pinned";
        QTest::newRow("another client's ordinary window") << "plain";
    }
    void foregroundAtTheTick() {
        QFETCH(QString, foreground);
        const XWindow w = foreground == "main" ? main : foreground == "pinned" ? pinned : plain;
        QVERIFY(activate(w));
        const auto stackingBefore = x->stacking();
        const auto framesBefore = frames();

        tick();
        if (w == main) {
            // One query and nothing sent: the window stays out of the band.
            QCOMPARE(observed->calls, QStringList{query(main)});
            QVERIFY(!above(main));
            QCOMPARE(x->stacking(), stackingBefore);
        } else {
            QCOMPARE(observed->calls,
                     (QStringList{query(w), query(w), demoted(w, 1), promoted(main)}));
            // The main window is in the band, at its top, above the demoted window too.
            QTRY_VERIFY(above(main) && x->stacking().back() == main);
            QVERIFY(!above(w));
            // Only the foreground window is demoted.
            QCOMPARE(above(pinned), w != pinned);
            // The others keep their order: a demoted topmost window lands at the top of the
            // ordinary band, where it stood above the ordinary window before.
            QCOMPARE(without(x->stacking(), main), without(stackingBefore, main));
        }
        QCOMPARE(x->activeWindow(), w);
        QCOMPARE(x->inputFocus(), w);
        QCOMPARE(frames(), framesBefore);
    }

    void promotionRaisesToTheTopOfTheBand() {
        QVERIFY(activate(plain));
        tick();
        QTRY_VERIFY(above(main) && x->stacking().back() == main);

        // Another topmost window is raised over the main window within the band, then the user
        // goes on in an ordinary window.
        QVERIFY(activate(pinned));
        QTRY_VERIFY(indexIn(x->stacking(), pinned) > indexIn(x->stacking(), main));
        QVERIFY(activate(plain));
        const auto framesBefore = frames();

        tick();
        QCOMPARE(observed->calls,
                 (QStringList{query(plain), query(plain), demoted(plain, 1), promoted(main)}));
        QTRY_COMPARE(x->stacking().back(), main);
        QVERIFY(above(main) && above(pinned));
        QCOMPARE(x->activeWindow(), plain);
        QCOMPARE(x->inputFocus(), plain);
        QCOMPARE(frames(), framesBefore);
    }

    // Once the state a tick asks for holds, the ticks after it send the manager nothing: it
    // then never rewrites the main window's state or the stacking order.
    void aTickWhoseStateHoldsSendsNothing() {
        QVERIFY(promotedBeside(plain));
        Display *d = x->display();
        XSelectInput(d, main, PropertyChangeMask);
        XSelectInput(d, x->root(), PropertyChangeMask);
        x->sync();

        for (int i = 0; i < 3; ++i) {
            tick();
            QCOMPARE(observed->calls,
                     (QStringList{query(plain), query(plain), demoted(plain, 1), promoted(main)}));
        }
        QVERIFY(managerCaughtUp());
        QStringList rewritten;
        XEvent event;
        while (XCheckTypedEvent(d, PropertyNotify, &event)) {
            const XPropertyEvent &e = event.xproperty;
            if ((e.window == main && e.atom == x->atom("_NET_WM_STATE")) ||
                (e.window == x->root() && e.atom == x->atom("_NET_CLIENT_LIST_STACKING")))
                rewritten << XGetAtomName(d, e.atom);
        }
        XSelectInput(d, main, NoEventMask);
        XSelectInput(d, x->root(), NoEventMask);
        QVERIFY2(rewritten.isEmpty(), qPrintable(rewritten.join(' ')));
    }

    // What another client changes between two ticks is what the next tick finds.
    void changesBetweenTicksAreSeen_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("the main window taken out of the band") << "demoted";
        QTest::newRow("the foreground window put into the band") << "promoted";
    }
    void changesBetweenTicksAreSeen() {
        QFETCH(QString, change);
        QVERIFY(promotedBeside(plain));

        const XWindow target = change == "demoted" ? main : plain;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = x->atom("_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = change == "demoted" ? 0 : 1;
        event.xclient.data.l[1] = long(x->atom("_NET_WM_STATE_ABOVE"));
        event.xclient.data.l[3] = 2;
        XSendEvent(x->display(), x->root(), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x->sync();
        QTRY_COMPARE(above(target), change != "demoted");

        tick();
        QCOMPARE(observed->calls,
                 (QStringList{query(plain), query(plain), demoted(plain, 1), promoted(main)}));
        QTRY_VERIFY(above(main) && !above(plain) && x->stacking().back() == main);
    }

    void foregroundWindowVanishesBetweenTheQueries() {
        QVERIFY(activate(pinned));
        observed->afterFirstQuery = [&](std::int32_t h) {
            QCOMPARE(XWindow(h), pinned);
            x->destroyWindow(pinned);
        };

        tick();
        // The second answer depends on how far the manager got: the dead window is never
        // named, and a demotion of the null handle fails.
        QCOMPARE(observed->calls.size(), 4);
        QCOMPARE(observed->calls[0], query(pinned));
        const XWindow second = observed->calls[1].section('=', 1).toULong();
        QVERIFY(second != pinned);
        QCOMPARE(observed->calls[2], demoted(second, second == 0 ? 0 : 1));
        QCOMPARE(observed->calls[3], promoted(main));
        QTRY_VERIFY(above(main) && x->stacking().back() == main);

        // The next tick works as ever.
        QVERIFY(activate(plain));
        tick();
        QCOMPARE(observed->calls,
                 (QStringList{query(plain), query(plain), demoted(plain, 1), promoted(main)}));
    }

    void foregroundQueryOnTheActiveWindowProperty_data() {
        QTest::addColumn<QString>("active");
        QTest::newRow("no active window") << "none";
        QTest::newRow("a window that no longer exists") << "destroyed";
    }
    void foregroundQueryOnTheActiveWindowProperty() {
        QFETCH(QString, active);
        // The manager's property is written behind its back and put back afterwards.
        Display *d = x->display();
        const XWindow root = x->root();
        unsigned long value = 0;
        if (active == "destroyed") {
            value = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
            XDestroyWindow(d, value);
        }
        const XWindow was = x->activeWindow();
        auto setActive = [&](unsigned long window) {
            XChangeProperty(d, root, x->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&window), 1);
            x->sync();
        };
        // The manager may still be finishing an earlier focus change and write the property
        // over ours: only an answer given while the property held our value counts.
        std::int32_t foreground = -1;
        for (int attempt = 0; attempt < 50 && foreground == -1; ++attempt) {
            setActive(value);
            const std::int32_t answer = module1->GetForegroundWindow();
            if (x->activeWindow() == value)
                foreground = answer;
            else
                QTest::qWait(20);
        }
        setActive(was);
        QCOMPARE(foreground, 0);
        // A live active window is answered as it stands.
        QTRY_COMPARE(XWindow(module1->GetForegroundWindow()), x->activeWindow());
    }

    void setWindowPosFailsWithoutTouchingAnything_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("insertAfter");
        QTest::addColumn<int>("flags");
        QTest::newRow("null handle, promote") << "null" << -1 << 3;
        QTest::newRow("null handle, demote") << "null" << -2 << 3;
        QTest::newRow("destroyed window, promote") << "destroyed" << -1 << 3;
        QTest::newRow("destroyed window, demote") << "destroyed" << -2 << 3;
        QTest::newRow("window the manager does not manage") << "unmapped" << -1 << 3;
        QTest::newRow("asked to move") << "plain" << -1 << 1;
        QTest::newRow("asked to resize") << "plain" << -1 << 2;
    }
    void setWindowPosFailsWithoutTouchingAnything() {
        QFETCH(QString, target);
        QFETCH(int, insertAfter);
        QFETCH(int, flags);
        XWindow w = 0;
        if (target == "destroyed" || target == "unmapped") {
            w = XCreateSimpleWindow(x->display(), x->root(), 0, 0, 10, 10, 0, 0, 0);
            if (target == "destroyed")
                XDestroyWindow(x->display(), w);
            x->sync();
        } else if (target == "plain") {
            w = plain;
        }
        QVERIFY(activate(plain));
        const auto stackingBefore = x->stacking();
        const auto framesBefore = frames();

        QCOMPARE(module1->SetWindowPos(std::int32_t(w), insertAfter, 10, 10, 50, 50, flags), 0);
        // The manager got nothing: the state a real request would have changed is as it was.
        QVERIFY(managerCaughtUp());
        QVERIFY(!above(plain) && !above(main) && above(pinned));
        QCOMPARE(x->stacking(), stackingBefore);
        QCOMPARE(frames(), framesBefore);
        QCOMPARE(x->activeWindow(), plain);
        if (target == "unmapped")
            x->destroyWindow(w);
    }
};

QTEST_MAIN(TestTopmostKeeperX11)
#include "test_topmost_keeper_x11.moc"
