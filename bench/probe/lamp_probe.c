/* Starts a command and watches it from outside, through the X server:
 *   lamp_probe -- COMMAND [ARGS...]
 * prints, on CLOCK_MONOTONIC nanoseconds,
 *   user WINDOW              a window of the probe's own that stands for the program the
 *                            user works in; the harness gives it the focus
 *   pid PID                  the command's process
 *   exec T                   taken just before the fork
 *   viewable T WINDOW        the first of its top-level windows (by _NET_WM_PID) to be viewable
 *   damage T X Y W H         every rectangle drawn into that window afterwards
 *   exit T STATUS            once the command has ended; then the probe ends too.
 * The harness ends the command; the probe only reports. Damage events need no polling, so the
 * probe adds nothing to the command's wake-ups and little to the X server's. */

#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int64_t now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int ignoreErrors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;
}

static long windowPid(Display *dpy, Window w, Atom pidAtom) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = *(long *)data;
    XFree(data);
    return pid;
}

static int viewable(Display *dpy, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

int main(int argc, char **argv) {
    if (argc < 3 || strcmp(argv[1], "--") != 0) {
        fprintf(stderr, "usage: lamp_probe -- COMMAND [ARGS...]\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    int damageEvent, damageError;
    if (!dpy || !XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        fprintf(stderr, "lamp_probe: no display with the DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors); /* windows come and go while we look at them */
    const Window root = DefaultRootWindow(dpy);
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    const Window user = XCreateSimpleWindow(dpy, root, 400, 300, 200, 150, 0, 0, 0xFFFFFF);
    XStoreName(dpy, user, "bench: another program");
    XSelectInput(dpy, user, StructureNotifyMask);
    /* A window manager that has only just started can drop a map request: ask again. */
    for (int tries = 0; !viewable(dpy, user); ++tries) {
        if (tries % 10 == 0) {
            XUnmapWindow(dpy, user);
            XMapWindow(dpy, user);
        }
        XSync(dpy, True);
        poll(&(struct pollfd){ConnectionNumber(dpy), POLLIN, 0}, 1, 100);
    }

    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, NULL);
    const int sigfd = signalfd(-1, &chld, SFD_CLOEXEC);

    const int64_t execAt = now();
    const pid_t pid = fork();
    if (pid == 0) {
        sigprocmask(SIG_UNBLOCK, &chld, NULL);
        close(ConnectionNumber(dpy));
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    printf("user %lu\npid %d\nexec %lld\n", user, (int)pid, (long long)execAt);
    fflush(stdout);

    Window candidates[256];
    int candidateCount = 0;
    Window watched = None;
    for (;;) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            const int64_t t = now();
            if (e.type == damageEvent + XDamageNotify) {
                const XDamageNotifyEvent *d = (const XDamageNotifyEvent *)&e;
                printf("damage %lld %d %d %d %d\n", (long long)t, d->area.x, d->area.y,
                       d->area.width, d->area.height);
            } else if (e.type == CreateNotify && watched == None &&
                       e.xcreatewindow.parent == root && !e.xcreatewindow.override_redirect &&
                       candidateCount < 256) {
                candidates[candidateCount++] = e.xcreatewindow.window;
                XSelectInput(dpy, e.xcreatewindow.window, StructureNotifyMask);
            } else if (e.type == MapNotify && watched == None) {
                /* The client is mapped inside its frame first; viewable once the frame is. */
                for (int i = 0; i < candidateCount && watched == None; ++i)
                    if (windowPid(dpy, candidates[i], pidAtom) == pid &&
                        viewable(dpy, candidates[i])) {
                        watched = candidates[i];
                        printf("viewable %lld %lu\n", (long long)t, watched);
                        fflush(stdout);
                        XDamageCreate(dpy, watched, XDamageReportRawRectangles);
                        XFlush(dpy);
                    }
            }
        }
        struct pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {sigfd, POLLIN, 0}};
        poll(fds, 2, -1);
        int status;
        if (fds[1].revents && waitpid(pid, &status, WNOHANG) == pid) {
            printf("exit %lld %d\n", (long long)now(),
                   WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            return 0;
        }
    }
}
