#pragma once

// What the X11 tests need to look at a real X server from outside the program: a connection of
// the test's own (a separate X client), the program run as a user runs it, screen pixels.

#include "support/layout.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

typedef struct _XDisplay Display;
using XWindow = unsigned long;

namespace x11test {

class XClient {
public:
    // A connection to the display named, or to $DISPLAY.
    explicit XClient(const QString &display = QString());
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    Display *display() const { return display_; }
    XWindow root() const;
    unsigned long atom(const char *name) const;
    // 32-bit items of a property; empty when missing or the window is gone.
    std::vector<unsigned long> property(XWindow window, const char *name) const;
    // The names of the atoms in an ATOM[] property such as _NET_WM_STATE.
    QStringList atomNames(XWindow window, const char *name) const;
    QString title(XWindow window) const;

    std::vector<XWindow> clients() const;  // _NET_CLIENT_LIST
    std::vector<XWindow> stacking() const; // _NET_CLIENT_LIST_STACKING, bottom first
    XWindow activeWindow() const;          // _NET_ACTIVE_WINDOW
    XWindow inputFocus() const;
    // A managed client whose title contains text, waited for up to ms.
    std::optional<XWindow> waitForClient(const QString &text, int ms = 10000) const;
    // The outer frame on the screen: the client's root position less _NET_FRAME_EXTENTS.
    QRect frameGeometry(XWindow window) const;
    QRect clientGeometry(XWindow window) const;
    bool viewable(XWindow window) const;

    // A plain top-level window of this client, mapped and waited for until managed.
    XWindow createWindow(const QString &title, QRect geometry, bool above = false);
    // A white window that no window manager handles, above all it manages, until destroyed.
    XWindow createCover(QRect geometry);
    void destroyWindow(XWindow window);
    // Asks the window manager to close the window, as its close button does.
    void closeThroughManager(XWindow window);
    void activate(XWindow window);
    // Whether the window's client answered the window manager's ping: then it has handled
    // every event the server sent it before, its window's map among them.
    bool ping(XWindow window, int ms = 10000);
    // Asks the window manager to minimise the window, as its minimise button does.
    void minimise(XWindow window);
    // Asks the window manager to maximise the window both ways, as a double click on its caption.
    void maximise(XWindow window);
    void moveFrame(XWindow window, QPoint topLeft);

    // Input as a user gives it, through XTest: a key by its keysym name ("space",
    // "Return", "ctrl+c"), a left click at a screen point.
    void key(const QString &keys);
    void click(QPoint screen);

    bool numLockOn() const;
    unsigned long idleMilliseconds() const;
    void sync() const;

private:
    Display *display_;
};

// Where the parts of a window stand on the screen, given in its client twips.
QPoint clientPoint(const XClient &x, XWindow window, int twipsX, int twipsY);
QRect clientRect(const XClient &x, XWindow window, int left, int top, int width, int height);
QRect clientRect(const XClient &x, XWindow window, const ZarnTwips &control);
// The same from the client area's corner on the screen, for windows whose X window holds a frame.
QRect clientRect(QPoint clientTopLeft, const ZarnTwips &control);
// One grab of a screen rectangle, cheap enough to poll every few milliseconds.
QImage grab(QRect rect);
// The main window's seven lamps at their centres: 'R' red, '.' black, '?' anything else.
QString lampRow(const XClient &x, XWindow main);
QString lampRow(QPoint clientTopLeft);

// Polls until done() or ms pass, keeping the test's own event loop running.
bool waitFor(const std::function<bool()> &done, int ms = 5000);

// The screen as a test sees it.
QImage grabScreen();

// The built program started as a user starts it: its own HOME and config home.
class ProgramRun {
public:
    explicit ProgramRun(const QString &program = QString());
    ~ProgramRun();

    QString configHome() const { return home_.path() + QStringLiteral("/.config"); }
    QString settingsFile(const QString &section = QStringLiteral("VT-ZARN-ON")) const;
    void writeSettings(const QString &contents,
                       const QString &section = QStringLiteral("VT-ZARN-ON"));
    QString readSettings(const QString &section = QStringLiteral("VT-ZARN-ON")) const;

    // With these arguments on its command line, where a user could give some.
    void start(const QStringList &arguments = {});
    // Started as a desktop with systemd's start-up (KDE Plasma's, GNOME's) starts it at login:
    // the menu entry copied into the autostart folder, as the README says, made into the
    // session's service by systemd's generator, and run as that service runs it.
    void startAtLogin(const QString &menuEntry);
    // Waits for the main window to be viewable.
    XWindow waitForMainWindow(const XClient &x);
    // Starts the program and waits for its main window; 0 when none came.
    XWindow startMainWindow(const XClient &x);
    // Waits for the program to end; its exit status, or nullopt when it did not end in ms.
    std::optional<int> waitForExit(int ms = 10000);
    QProcess &process() { return process_; }

private:
    QTemporaryDir home_;
    QString program_;
    QProcess process_;
};

} // namespace x11test
