// What the tests looking at wine's windows from the X side need from the Windows side: another
// program's window put into the topmost band, and where a window's client area is on the screen
// (wine draws the frame into the X window, so the X server does not know it).
//   window_tool topmost TITLE   the window of that title into the band, without activating it
//   window_tool client TITLE    prints its client area: left top width height
// Exits 1 when there is no such window or the system refuses.

#include <cstdio>
#include <cstring>
#include <windows.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_tool topmost|client TITLE\n");
        return 2;
    }
    const HWND window = FindWindowA(nullptr, argv[2]);
    if (!window) {
        std::fprintf(stderr, "window_tool: no window \"%s\"\n", argv[2]);
        return 1;
    }
    if (!std::strcmp(argv[1], "topmost"))
        return SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                            SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)
                   ? 0
                   : 1;
    if (!std::strcmp(argv[1], "client")) {
        RECT client{};
        POINT corner{0, 0};
        if (!GetClientRect(window, &client) || !ClientToScreen(window, &corner))
            return 1;
        std::printf("%ld %ld %ld %ld\n", corner.x, corner.y, client.right, client.bottom);
        return 0;
    }
    std::fprintf(stderr, "window_tool: no verb \"%s\"\n", argv[1]);
    return 2;
}
