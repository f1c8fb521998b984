/*
 * Looks at and drives a running program from a separate X connection. XClient reads window
 * properties and geometry, asks the window manager for changes through client messages to the root
 * window, and injects keys and clicks through XTest. ProgramRun starts the program in a temporary
 * home of its own, and the free functions turn twips into screen rectangles and read pixels back.
 * Requests take effect some time later in other processes, so tests poll with waitFor(), which
 * also keeps the Qt event loop turning.
 */
#include "support/x11_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <stdexcept>

namespace x11test {
namespace {

// Windows of other clients come and go under the tests; their errors are expected.
int ignoreErrors(Display *, XErrorEvent *) {
    // Xlib ignores the returned value; what matters is that the handler returns at all, as the
    // default one ends the process.
    return 0;
}

} // namespace

XClient::XClient(const QString &display)
    : display_(XOpenDisplay(display.isEmpty() ? nullptr : display.toLocal8Bit().constData())) {
    if (!display_)
        throw std::runtime_error("no X display");
    // The handler is global to the process, so it covers every X connection there, not just this
    // one. A request that fails shows only in its own result.
    XSetErrorHandler(ignoreErrors);
}

XClient::~XClient() {
    XCloseDisplay(display_);
}

XWindow XClient::root() const {
    return DefaultRootWindow(display_);
}

unsigned long XClient::atom(const char *name) const {
    return XInternAtom(display_, name, False);
}

// Gives an empty list for a property of another format as well, so a caller can't tell that from a
// missing one.
std::vector<unsigned long> XClient::property(XWindow window, const char *name) const {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::vector<unsigned long> result;
    // The length counts 32-bit units, so at most 4096 items are read; a longer property is cut off
    // there.
    if (XGetWindowProperty(display_, window, atom(name), 0, 4096, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib returns format 32 items as an array of long, eight bytes apiece on 64-bit Linux,
        // hence the cast to unsigned long rather than to a 32-bit type.
        const auto *items = reinterpret_cast<unsigned long *>(data);
        result.assign(items, items + count);
    }
    // Freed outside the test above, because data is also allocated when the format is not the
    // wanted one.
    if (data)
        XFree(data);
    return result;
}

QStringList XClient::atomNames(XWindow window, const char *name) const {
    QStringList names;
    for (unsigned long a : property(window, name)) {
        char *n = XGetAtomName(display_, a);
        if (n) {
            names << QString::fromLatin1(n);
            XFree(n);
        }
    }
    return names;
}

// Prefers the UTF-8 title and falls back to the older WM_NAME, read in the local encoding, for
// windows that set only that. The result is empty when neither is there.
QString XClient::title(XWindow window) const {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    QString result;
    if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1024, False,
                           atom("UTF8_STRING"), &type, &format, &count, &after, &data) == Success &&
        data)
        result = QString::fromUtf8(reinterpret_cast<char *>(data), int(count));
    if (data)
        XFree(data);
    if (result.isEmpty()) {
        char *name = nullptr;
        if (XFetchName(display_, window, &name) && name) {
            result = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    return result;
}

std::vector<XWindow> XClient::clients() const {
    return property(root(), "_NET_CLIENT_LIST");
}

std::vector<XWindow> XClient::stacking() const {
    return property(root(), "_NET_CLIENT_LIST_STACKING");
}

XWindow XClient::activeWindow() const {
    const auto active = property(root(), "_NET_ACTIVE_WINDOW");
    // 0 stands for no active window, whether the property is missing or empty.
    return active.empty() ? 0 : active.front();
}

XWindow XClient::inputFocus() const {
    Window focus;
    int revert;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

std::optional<XWindow> XClient::waitForClient(const QString &text, int ms) const {
    std::optional<XWindow> found;
    waitFor(
        [&] {
            // The loop doesn't stop at the first match: when several viewable windows fit, the
            // last in the client list is returned. A window already listed but not yet viewable
            // keeps the wait going.
            for (XWindow w : clients())
                if (title(w).contains(text) && viewable(w))
                    found = w;
            return found.has_value();
        },
        ms);
    return found;
}

QRect XClient::clientGeometry(XWindow window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes))
        return {};
    int x, y;
    Window child;
    // The window's own x and y are relative to its parent, which is the manager's frame once it is
    // reparented, so its origin is translated to the root instead.
    XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

QRect XClient::frameGeometry(XWindow window) const {
    const auto extents = property(window, "_NET_FRAME_EXTENTS"); // left, right, top, bottom
    const QRect client = clientGeometry(window);
    // Without a frame, or before the manager has set the property, the client area itself is the
    // answer.
    if (extents.size() != 4)
        return client;
    // The property's order differs from that of adjusted(). Extents of 4, 4, 24, 4 around a 300 x
    // 200 client at (104, 124) give a 308 x 228 frame at (100, 100).
    return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

// False for a window that is gone, since the query then fails. IsViewable also requires each
// ancestor to be mapped, so a window inside an unmapped frame doesn't count.
bool XClient::viewable(XWindow window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

XWindow XClient::createWindow(const QString &title, QRect geometry, bool above) {
    const Window w = XCreateSimpleWindow(display_, root(), geometry.x(), geometry.y(),
                                         unsigned(geometry.width()), unsigned(geometry.height()), 0,
                                         0, 0xFFFFFF);
    const QByteArray name = title.toUtf8();
    XStoreName(display_, w, name.constData());
    XSizeHints hints{};
    // Marks position and size as chosen by the user, which asks the manager to keep them instead
    // of placing the window by its own policy.
    hints.flags = USPosition | USSize;
    hints.x = geometry.x();
    hints.y = geometry.y();
    hints.width = geometry.width();
    hints.height = geometry.height();
    XSetWMNormalHints(display_, w, &hints);
    // The state is written directly only because the window is not mapped yet. Once it is managed,
    // changes have to go to the manager as messages, as in maximise().
    if (above) {
        Atom state = atom("_NET_WM_STATE_ABOVE");
        XChangeProperty(display_, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&state), 1);
    }
    XMapWindow(display_, w);
    XSync(display_, False);
    waitFor([&] {
        const auto list = clients();
        return std::find(list.begin(), list.end(), w) != list.end() && viewable(w);
    });
    return w;
}

// Override-redirect keeps the manager away from the window, so it never enters the client list;
// waiting for it to be viewable is all that can be done here, unlike in createWindow().
XWindow XClient::createCover(QRect geometry) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFFFFFF;
    const Window w =
        XCreateWindow(display_, root(), geometry.x(), geometry.y(), unsigned(geometry.width()),
                      unsigned(geometry.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, w);
    XSync(display_, False);
    waitFor([&] { return viewable(w); });
    return w;
}

void XClient::destroyWindow(XWindow window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

namespace {
// The manager selects the substructure events of the root, so the event is sent there with those
// masks, while its window field names the window meant. XSync makes sure that the server has the
// request, not that the manager has acted on it.
void sendToRoot(Display *d, XWindow window, Atom type, long d0, long d1 = 0, long d2 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = d0;
    event.xclient.data.l[1] = d1;
    event.xclient.data.l[2] = d2;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(d, False);
}
} // namespace

void XClient::closeThroughManager(XWindow window) {
    // The 2 marks the request as coming from a pager, that is from the user directly.
    sendToRoot(display_, window, atom("_NET_CLOSE_WINDOW"), CurrentTime, 2);
}

void XClient::activate(XWindow window) {
    // Here the source comes first and the time second, the reverse of the close message.
    sendToRoot(display_, window, atom("_NET_ACTIVE_WINDOW"), 2, CurrentTime);
}

bool XClient::ping(XWindow window, int ms) {
    // The answer goes to the root window, as to the window manager; the toolkit sends it to
    // the root's own structure listeners.
    XSelectInput(display_, root(), StructureNotifyMask);
    const Atom protocols = atom("WM_PROTOCOLS"), ping = atom("_NET_WM_PING");
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(ping);
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = long(window);
    // Sent to the window itself, not the root, with an empty mask, which delivers it to the client
    // that created the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
    bool answered = false;
    waitFor(
        [&] {
            // Drains whatever else the root selection brought in. An answer counts only if it
            // names this window, so a late one to a ping of another window is passed over.
            while (!answered && XPending(display_)) {
                XNextEvent(display_, &event);
                answered = event.type == ClientMessage && event.xclient.window == root() &&
                           event.xclient.message_type == protocols &&
                           Atom(event.xclient.data.l[0]) == ping &&
                           XWindow(event.xclient.data.l[2]) == window;
            }
            return answered;
        },
        ms);
    // Ends the selection, so that root events stop gathering in this connection's queue after the
    // ping.
    XSelectInput(display_, root(), NoEventMask);
    XSync(display_, False);
    return answered;
}

void XClient::minimise(XWindow window) {
    sendToRoot(display_, window, atom("WM_CHANGE_STATE"), IconicState);
}

void XClient::maximise(XWindow window) {
    // The 1 adds the states rather than removing or toggling them, so calling this on a maximised
    // window changes nothing. Both directions travel in one message.
    sendToRoot(display_, window, atom("_NET_WM_STATE"), 1,
               long(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
               long(atom("_NET_WM_STATE_MAXIMIZED_HORZ")));
}

void XClient::moveFrame(XWindow window, QPoint topLeft) {
    // _NET_MOVERESIZE_WINDOW with NorthWest gravity places the frame's corner; from a pager.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_MOVERESIZE_WINDOW");
    event.xclient.format = 32;
    // The low byte is the gravity, bits 8 and 9 say that x and y are given, and bits 12 and up
    // hold the source, a pager: 1 + 256 + 512 + 8192 = 8961. The bits for width and height stay
    // clear, so the size is kept.
    event.xclient.data.l[0] = NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12);
    event.xclient.data.l[1] = topLeft.x();
    event.xclient.data.l[2] = topLeft.y();
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
}

// "ctrl+c" presses Control_L, then c, and releases c, then Control_L, so the modifier is held
// around the key. A name picks a physical key: a capital letter needs Shift_L in the combination.
void XClient::key(const QString &keys) {
    std::vector<KeyCode> codes;
    for (const QString &name : keys.split('+')) {
        const QString keysym = name == "ctrl" ? "Control_L" : name;
        codes.push_back(XKeysymToKeycode(display_, XStringToKeysym(keysym.toLatin1().constData())));
    }
    for (KeyCode c : codes)
        XTestFakeKeyEvent(display_, c, True, CurrentTime);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c)
        XTestFakeKeyEvent(display_, *c, False, CurrentTime);
    XSync(display_, False);
}

void XClient::click(QPoint screen) {
    // Screen -1 means the one the pointer is on. The pointer stays at the point after the click.
    XTestFakeMotionEvent(display_, -1, screen.x(), screen.y(), CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

bool XClient::numLockOn() const {
    XkbStateRec state;
    XkbGetState(display_, XkbUseCoreKbd, &state);
    // Which modifier bit Num Lock uses depends on the keyboard map, so it is looked up. The locked
    // bits are tested, as they hold the toggle's state whether or not the key is down.
    const unsigned mask = XkbKeysymToModifiers(display_, XK_Num_Lock);
    return (state.locked_mods & mask) != 0;
}

unsigned long XClient::idleMilliseconds() const {
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(display_, root(), info);
    const unsigned long idle = info->idle;
    XFree(info);
    return idle;
}

void XClient::sync() const {
    XSync(display_, False);
}

// The condition is tested before the time, so one that already holds succeeds even with ms at 0.
// It is tested once more after the last wait, which may end a little past ms.
bool waitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QPoint clientPoint(const XClient &x, XWindow window, int twipsX, int twipsY) {
    // Each offset is cut to whole pixels on its own before it is added to the window's corner.
    return x.clientGeometry(window).topLeft() +
           QPoint(twipsX / zarnTwipsPerPixel, twipsY / zarnTwipsPerPixel);
}

QRect clientRect(const XClient &x, XWindow window, int left, int top, int width, int height) {
    return QRect(clientPoint(x, window, left, top),
                 QSize(width / zarnTwipsPerPixel, height / zarnTwipsPerPixel));
}

QRect clientRect(const XClient &x, XWindow window, const ZarnTwips &control) {
    return clientRect(x.clientGeometry(window).topLeft(), control);
}

QRect clientRect(QPoint clientTopLeft, const ZarnTwips &control) {
    return QRect(clientTopLeft.x() + control.left / zarnTwipsPerPixel,
                 clientTopLeft.y() + control.top / zarnTwipsPerPixel,
                 control.width / zarnTwipsPerPixel, control.height / zarnTwipsPerPixel);
}

// RGB32 gives the image one known layout without transparency, whatever the screen's own format.
QImage grab(QRect rect) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QString lampRow(const XClient &x, XWindow main) {
    return lampRow(x.clientGeometry(main).topLeft());
}

QString lampRow(QPoint clientTopLeft) {
    // One grab serves the whole row, so the letters all show the same moment.
    const QImage row = grab(clientRect(clientTopLeft, zarnLampRow));
    QString lamps;
    for (int k = 1; k <= zarnLampCount; ++k) {
        // Lamps count from 1 and lamp k starts k pitches from the client's left edge. Half a width
        // leads to its centre, and the row's left is taken off because the image starts there.
        const int centre = zarnLampPitch * k + zarnLamp1.width / 2 - zarnLampRow.left;
        const QColor c = row.pixelColor(centre / zarnTwipsPerPixel, row.height() / 2);
        // Only the exact colours count, so a lamp that is covered or not painted yet gives '?'.
        lamps += c == QColor(255, 0, 0) ? 'R' : c == QColor(0, 0, 0) ? '.' : '?';
    }
    return lamps;
}

QImage grabScreen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

ProgramRun::ProgramRun(const QString &program)
    : program_(program.isEmpty() ? QStringLiteral(ZARN_PROGRAM_PATH) : program) {
    // The settings live below a temporary home, so runs neither see nor change those of the user
    // who runs the tests.
    QDir(home_.path()).mkpath(QStringLiteral(".config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    // The test process may run under a platform plugin set by this variable; the program must not
    // inherit it, or it might not appear on the X server.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ProgramRun::~ProgramRun() {
    // Ends the program while its home still exists: home_ is removed only after this body, when
    // the members are destroyed.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString ProgramRun::settingsFile(const QString &section) const {
    return configHome() + QStringLiteral("/VT-ZARN-ON/") + section + QStringLiteral(".conf");
}

// Replaces the whole file with the given text, so the contents must be complete.
void ProgramRun::writeSettings(const QString &contents, const QString &section) {
    QDir().mkpath(configHome() + QStringLiteral("/VT-ZARN-ON"));
    QFile file(settingsFile(section));
    if (!file.open(QIODevice::WriteOnly) || file.write(contents.toUtf8()) < 0)
        throw std::runtime_error("cannot write the settings file");
}

QString ProgramRun::readSettings(const QString &section) const {
    QFile file(settingsFile(section));
    // A missing file and an empty one both give an empty string.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void ProgramRun::start(const QStringList &arguments) {
    process_.start(program_, arguments);
    if (!process_.waitForStarted(5000))
        throw std::runtime_error("the program did not start");
}

void ProgramRun::startAtLogin(const QString &menuEntry) {
    const QFileInfo entry(menuEntry);
    const QString autostart = configHome() + QStringLiteral("/autostart");
    QDir().mkpath(autostart);
    // QFile::copy() does not overwrite, so a second login start from the same entry in one
    // ProgramRun throws.
    if (!QFile::copy(menuEntry, autostart + '/' + entry.fileName()))
        throw std::runtime_error(qPrintable("cannot copy " + menuEntry + " into " + autostart));
    QTemporaryDir units;
    QProcess generator;
    generator.setProcessEnvironment(process_.processEnvironment());
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    // A systemd generator takes three output directories, for normal, early and late units; one
    // directory serves for all here, so the unit can only be in one place.
    generator.start(
        QStringLiteral("/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator"),
        {units.path(), units.path(), units.path()});
    if (!generator.waitForFinished(10000) || generator.exitCode() != 0)
        throw std::runtime_error("systemd's autostart generator failed");
    QFile unit(units.path() +
               QStringLiteral("/app-%1@autostart.service").arg(entry.completeBaseName()));
    if (!unit.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(
            qPrintable("the autostart entry made no service " + unit.fileName()));
    // A command's leading :, -, @, + or ! are systemd's flags, not part of it.
    const auto command = [](const QString &line) {
        // Takes everything after the first '=', so one inside the arguments survives:
        // "ExecStart=:/usr/bin/demo --level=1" ends as the program and "--level=1".
        QString text = line.section('=', 1);
        while (!text.isEmpty() && QStringLiteral(":-@+!").contains(text.front()))
            text.remove(0, 1);
        return QProcess::splitCommand(text);
    };
    QStringList exec;
    for (const QString &line : QString::fromUtf8(unit.readAll()).split('\n')) {
        if (line.startsWith(QLatin1String("ExecStart=")))
            exec = command(line);
        // The desktops the entry is limited to, checked against the session's.
        if (line.startsWith(QLatin1String("ExecCondition="))) {
            QStringList condition = command(line);
            const QString program = condition.takeFirst();
            QProcess check;
            check.setProcessEnvironment(process_.processEnvironment());
            check.start(program, condition);
            // The condition program's exit code is the verdict: anything but 0 makes systemd skip
            // the service.
            if (!check.waitForFinished(10000) || check.exitCode() != 0)
                throw std::runtime_error("the autostart entry is not for this desktop");
        }
    }
    if (exec.isEmpty())
        throw std::runtime_error(qPrintable(unit.fileName() + " has no ExecStart"));
    // From here on the service's program replaces the one given to the constructor, for later
    // starts too.
    program_ = exec.takeFirst();
    start(exec);
}

XWindow ProgramRun::startMainWindow(const XClient &x) {
    start();
    return waitForMainWindow(x);
}

XWindow ProgramRun::waitForMainWindow(const XClient &x) {
    // The About window's title contains this text as well, so look for the main window before
    // About is opened.
    const auto window = x.waitForClient(QStringLiteral("ZARN-ON-V2"));
    return window.value_or(0);
}

std::optional<int> ProgramRun::waitForExit(int ms) {
    // The process state changes through Qt events, which waitFor() keeps handling.
    if (!waitFor([&] { return process_.state() == QProcess::NotRunning; }, ms))
        return std::nullopt;
    // -1 stands for a crash or a kill, where the exit code would mean nothing.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

} // namespace x11test
