/* The floor the program is measured against: the same visible work in plain Xlib and nothing
 * else. Seven lamps in the 16-step ring, each step 100 ms after the previous one ran; the
 * countdown redrawn once a second; once a second the foreground query, and the topmost
 * requests when this window is not the foreground. One thread, one poll, no toolkit.
 * Geometry is the program's layout, at 15 twips to a pixel. */

#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "support/layout.h"

/* Steps 0 to 7 carry the light from lamp 1 up to lamp 7 and put it out; steps 8 to 15 bring it
   back down. At most one lamp is lit after a step, and none after steps 7 and 15. */
enum { lampCount = 7, stepCount = 16 };
static const long stepNs = 100000000L, secondNs = 1000000000L;

/* Lamp writes of each step: lamp number, lit; a lamp of 0 ends the row. */
static const struct {
    int lamp;
    int lit;
} steps[stepCount][2] = {
    {{1, 1}, {0, 0}}, {{1, 0}, {2, 1}}, {{2, 0}, {3, 1}}, {{3, 0}, {4, 1}},
    {{4, 0}, {5, 1}}, {{5, 0}, {6, 1}}, {{6, 0}, {7, 1}}, {{7, 0}, {0, 0}},
    {{7, 1}, {0, 0}}, {{6, 1}, {7, 0}}, {{5, 1}, {6, 0}}, {{4, 1}, {5, 0}},
    {{3, 1}, {4, 0}}, {{2, 1}, {3, 0}}, {{1, 1}, {2, 0}}, {{1, 0}, {0, 0}},
};

static Display *dpy;
static Window win;
static GC gc;
static unsigned long black, red, green, face;
/* Indexed by lamp number from 1, so slot 0 is spare. It keeps the lamps' state for repainting
   after an exposure. */
static int lit[lampCount + 1];
static int countdown = 301, ticked;
static XFontStruct *font;
static Atom activeAtom, stateAtom, aboveAtom, restackAtom;

/* The monotonic clock keeps the deadlines steady when the wall clock is set. */
static int64_t now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * secondNs + t.tv_nsec;
}

static unsigned long rgb(int r, int g, int b) {
    /* Multiplying by 257 spreads 0 to 255 over X's 16-bit range exactly: 255 becomes 65535 and 239
       becomes 61423. */
    XColor c = {.red = (unsigned short)(r * 257),
                .green = (unsigned short)(g * 257),
                .blue = (unsigned short)(b * 257)};
    XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c);
    return c.pixel;
}

static void fill(unsigned long colour, int x, int y, int w, int h) {
    /* All drawing shares one GC, so each helper sets its colour first and none relies on what the
       last one left. */
    XSetForeground(dpy, gc, colour);
    XFillRectangle(dpy, win, gc, x, y, (unsigned)w, (unsigned)h);
}

static void text(unsigned long colour, int x, int y, int w, int h, const char *s) {
    int width = XTextWidth(font, s, (int)strlen(s));
    XSetForeground(dpy, gc, colour);
    /* XDrawString takes the baseline, not the top. For a height of 20, ascent 11 and descent 2,
       the baseline falls 14 below the top, leaving 3 pixels above the text and 4 below. */
    XDrawString(dpy, win, gc, x + (w - width) / 2, y + (h + font->ascent - font->descent) / 2, s,
                (int)strlen(s));
}

/* A control's rectangle in pixels, moved right by dx twips. */
static XRectangle px(struct ZarnTwips t, int dx) {
    /* The offset is added before dividing, so lost fractions do not pile up along the row. From
       left 0 with a pitch of 250, the third lamp lands at 500 / 15 = 33, not at 2 * 16 = 32. */
    XRectangle r = {(short)((t.left + dx) / zarnTwipsPerPixel), (short)(t.top / zarnTwipsPerPixel),
                    (unsigned short)(t.width / zarnTwipsPerPixel),
                    (unsigned short)(t.height / zarnTwipsPerPixel)};
    return r;
}

static void fillControl(unsigned long colour, struct ZarnTwips t) {
    XRectangle r = px(t, 0);
    fill(colour, r.x, r.y, r.width, r.height);
}

static void textControl(unsigned long colour, struct ZarnTwips t, const char *s) {
    XRectangle r = px(t, 0);
    text(colour, r.x, r.y, r.width, r.height, s);
}

static void drawLamp(int k) {
    /* Draws from lit[], so a caller must update that first. */
    XRectangle r = px(zarnLamp1, (k - 1) * zarnLampPitch);
    fill(lit[k] ? red : black, r.x, r.y, r.width, r.height);
}

static void drawCountdown(void) {
    char s[16];
    snprintf(s, sizeof s, "%02d:%02d:%02d", countdown / 3600, countdown / 60 % 60, countdown % 60);
    /* The box is blanked first because XDrawString paints just the glyphs, and the old digits
       would show through. */
    fillControl(black, zarnCountdownBox);
    textControl(green, zarnCountdownBox, ticked ? s : "--:--:--");
}

/* Repaints the whole window from the current state, back to front, so it can run at any moment
   between steps. */
static void drawAll(void) {
    fill(face, 0, 0, 151, 90);
    fillControl(black, zarnPanel);
    fillControl(black, zarnTitleStrip);
    textControl(green, zarnTitleStrip, "VANTREL");
    for (int k = 1; k <= lampCount; ++k)
        drawLamp(k);
    XSetForeground(dpy, gc, black);
    XRectangle label = px(zarnAutoBeatLabel, 0), button = px(zarnAboutButton, 0);
    XDrawString(dpy, win, gc, label.x, label.y + font->ascent, "Auto-Beat", 9);
    drawCountdown();
    /* XDrawRectangle covers one pixel more than the width and height it is given, hence the
       subtraction. */
    XDrawRectangle(dpy, win, gc, button.x, button.y, button.width - 1u, button.height - 1u);
    textControl(black, zarnAboutButton, "About");
}

static void step(int k) {
    /* Written lamps in ascending order, so the higher lamp's overlapping column stays on top. */
    int first = steps[k][0].lamp, second = steps[k][1].lamp;
    /* Both states are stored before either lamp is drawn. Steps 0, 7, 8 and 15 write a single
       lamp. */
    lit[first] = steps[k][0].lit;
    if (second)
        lit[second] = steps[k][1].lit;
    if (second && second < first) {
        drawLamp(second);
        drawLamp(first);
    } else {
        drawLamp(first);
        if (second)
            drawLamp(second);
    }
    /* Without the flush the requests could sit in Xlib's buffer while the main loop sleeps. */
    XFlush(dpy);
}

/* Sends a request about window w to the root window, where the event masks deliver it to the
   window manager. The fifth data slot stays zero from the initializer. */
static void clientMessage(Window w, Atom type, long d0, long d1, long d2, long d3) {
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = d0;
    e.xclient.data.l[1] = d1;
    e.xclient.data.l[2] = d2;
    e.xclient.data.l[3] = d3;
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureNotifyMask | SubstructureRedirectMask, &e);
}

static void keepOnTop(void) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    /* Stays None if the property cannot be read; then just this window's own requests go out. */
    Window active = None;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), activeAtom, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1)
        active = (Window) * (unsigned long *)data;
    XFree(data);
    if (active == win)
        return;
    /* Action 0 takes the above state off the foreground window, and action 1 below puts it on this
       one. The restack request then raises this window. */
    if (active != None)
        clientMessage(active, stateAtom, 0, (long)aboveAtom, 0, 2);
    clientMessage(win, stateAtom, 1, (long)aboveAtom, 0, 2);
    clientMessage(win, restackAtom, 2, None, Above, 0);
    XFlush(dpy);
}

/* Replaces Xlib's default handler, which would end the process on a protocol error. */
static int ignoreErrors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;
}

int main(void) {
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "floor: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors); /* the foreground window may be gone by the time we ask */
    black = rgb(0, 0, 0);
    red = rgb(255, 0, 0);
    green = rgb(0, 255, 0);
    face = rgb(239, 239, 239);
    win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 67, 87, 151, 90, 0, black, face);
    XStoreName(dpy, win, "             ZARN-ON-V2 (floor)");
    /* A long, since Xlib reads format-32 property values as longs. */
    long pid = getpid();
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char *)&pid, 1);
    Atom utility = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, (unsigned char *)&utility, 1);
    activeAtom = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    stateAtom = XInternAtom(dpy, "_NET_WM_STATE", False);
    aboveAtom = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
    restackAtom = XInternAtom(dpy, "_NET_RESTACK_WINDOW", False);
    gc = XCreateGC(dpy, win, 0, NULL);
    /* The metrics come from the GC's own font, so text() measures what XDrawString draws. */
    font = XQueryFont(dpy, XGContextFromGC(gc));
    /* Selected before mapping, or the first Expose could be missed and the window left unpainted. */
    XSelectInput(dpy, win, ExposureMask);
    XMapWindow(dpy, win);
    XFlush(dpy);

    const int64_t loaded = now();
    int64_t nextStep = loaded + stepNs, nextSecond = loaded + secondNs;
    int k = 0;
    for (;;) {
        /* Drains Xlib's queue before sleeping: events already read from the socket would not wake
           ppoll. */
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            /* A count of 0 marks the last Expose of a batch, so one batch costs one repaint. */
            if (e.type == Expose && e.xexpose.count == 0)
                drawAll();
        }
        XFlush(dpy);
        int64_t t = now();
        if (t >= nextStep) {
            step(k);
            k = (k + 1) % stepCount;
            nextStep = now() + stepNs; /* the next interval starts when this step ran */
        }
        if (t >= nextSecond) {
            keepOnTop();
            /* Shows 300 first, runs down to 1 and then wraps to 301, so zero is never shown. */
            countdown = countdown == 1 ? 301 : countdown - 1;
            ticked = 1;
            drawCountdown();
            XFlush(dpy);
            /* Counted from the previous deadline, unlike the step: a tick 30 ms late leaves the
               next one on time. */
            nextSecond += secondNs;
        }
        int64_t wait = (nextStep < nextSecond ? nextStep : nextSecond) - now();
        /* A deadline may have passed during the work above, and ppoll rejects a negative timeout. */
        if (wait < 0)
            wait = 0;
        struct timespec timeout = {(time_t)(wait / secondNs), (long)(wait % secondNs)};
        struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
        /* Wakes for X input or the nearer deadline. The result is not needed, as the next pass
           checks both. */
        ppoll(&fd, 1, &timeout, NULL);
    }
}
