/* Changes X properties a hundred times a second, as a busy desktop does:
 *   storm title WINDOW   retitles the window (WM_NAME and _NET_WM_NAME, as a toolkit does), as
 *                        a terminal or a browser tab counting down does
 *   storm root           changes a property of the root window
 * until it is ended. Each change is sent on the hundredth of a second, so the rate holds
 * however long the server takes. */

#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char **argv) {
    const int title = argc == 3 && strcmp(argv[1], "title") == 0;
    if (!title && !(argc == 2 && strcmp(argv[1], "root") == 0)) {
        fprintf(stderr, "usage: storm title WINDOW | storm root\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "storm: no display\n");
        return 1;
    }
    const Window window = title ? (Window)strtoul(argv[2], NULL, 0) : DefaultRootWindow(display);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom storm = XInternAtom(display, "_ZARN_BENCH_STORM", False);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (unsigned long n = 0;; ++n) {
        char text[64];
        const int length = snprintf(text, sizeof text, "(%lu) unread", n);
        if (title) {
            XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                            (unsigned char *)text, length);
            XChangeProperty(display, window, netName, utf8, 8, PropModeReplace,
                            (unsigned char *)text, length);
        } else {
            XChangeProperty(display, window, storm, XA_CARDINAL, 32, PropModeReplace,
                            (unsigned char *)&n, 1);
        }
        XFlush(display);
        next.tv_nsec += 10000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }
}
