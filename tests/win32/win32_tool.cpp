// What the tests looking at wine's programs from the Linux side need done on the Windows side:
//   win32_tool topmost TITLE        the window of that title into the topmost band, unactivated
//   win32_tool client TITLE         prints its client area on the screen: left top width height
//                                   (wine draws the frame into the X window: X does not know it)
//   win32_tool refuse-writes KEY    no value can be set in HKEY_CURRENT_USER\KEY any more
//   win32_tool texts TITLE          prints the texts its shown controls hold, one a line: what a
//                                   dialog or a wizard's page says, its edit boxes' contents
// Exits 1 when there is no such window or the system refuses.

#include "win32/key_security.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Asked by message: another process's control keeps its text where only it can read it.
BOOL CALLBACK printText(HWND control, LPARAM) {
    if (!IsWindowVisible(control))
        return TRUE;
    std::vector<wchar_t> text(4096);
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), LPARAM(text.data()),
                             SMTO_ABORTIFHUNG, 2000, &length) ||
        length == 0)
        return TRUE;
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(length), nullptr, 0, nullptr, nullptr);
    std::string line(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(length), line.data(), bytes, nullptr, nullptr);
    // One line a control: its own line breaks as spaces.
    for (char &c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    std::printf("%s\n", line.c_str());
    return TRUE;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: win32_tool topmost|client|texts|refuse-writes TITLE|KEY\n");
        return 2;
    }
    if (!std::strcmp(argv[1], "refuse-writes")) {
        const std::string path = argv[2];
        return setKeySecurity(std::wstring(path.begin(), path.end()).c_str(), refusingWrites) ? 0
                                                                                              : 1;
    }
    const HWND window = FindWindowA(nullptr, argv[2]);
    if (!window) {
        std::fprintf(stderr, "win32_tool: no window \"%s\"\n", argv[2]);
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
    if (!std::strcmp(argv[1], "texts")) {
        EnumChildWindows(window, printText, 0);
        return 0;
    }
    std::fprintf(stderr, "win32_tool: no verb \"%s\"\n", argv[1]);
    return 2;
}
