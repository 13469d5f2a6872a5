// quorvel_probe: looks at and drives a running Quorvel window from outside,
// the way the end-to-end tests need it. Runs under Wine in the same prefix,
// locale and display as Quorvel; one command per run:
//
//   quorvel_probe text          the log pane's text, raw code page 932 bytes
//   quorvel_probe state         rectangles, focus, selection and scrolling, as
//                               "key=value" lines
//   quorvel_probe select S E    selects characters S to E of the pane
//   quorvel_probe refocus       takes the foreground with a window of its own,
//                               then gives it back to Quorvel; prints the focus
//                               both times
//   quorvel_probe exit          File > Exit (WM_COMMAND 100)
//   quorvel_probe close         WM_CLOSE, as the title bar's close button sends
//
// Exit status: 0 done, 1 Quorvel's window or pane not found, 2 usage.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>

#include "resource.h"

static HWND g_main;
static HWND g_pane;

static bool FindQuorvel()
{
    g_main = FindWindowA("QUORVEL", "Quorvel");
    g_pane = g_main ? GetDlgItem(g_main, IDC_LOG) : nullptr;
    if (!g_pane) fputs("quorvel_probe: no Quorvel window with a log pane\n", stderr);
    return g_pane != nullptr;
}

// WM_GETTEXT from another process comes back converted to the caller's ANSI
// code page, 932 under the Japanese locale: at most two bytes for each of the
// control's UTF-16 characters.
static int PrintText()
{
    LRESULT capacity = 2 * SendMessageW(g_pane, WM_GETTEXTLENGTH, 0, 0) + 1;
    char* text = static_cast<char*>(malloc(capacity));
    if (!text) return 1;
    LRESULT copied = SendMessageA(g_pane, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(text));
    fwrite(text, 1, copied, stdout);
    free(text);
    return 0;
}

// Who has the keyboard focus in Quorvel's thread, and which window is in front.
static const char* Describe(HWND window)
{
    if (!window) return "none";
    if (window == g_pane) return "pane";
    if (window == g_main) return "main";
    return "other";
}

static HWND FocusInQuorvel()
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(g_main, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

static void PrintRect(const char* key, const RECT& rect)
{
    printf("%s=%ld %ld %ld %ld\n", key, rect.left, rect.top, rect.right, rect.bottom);
}

// The top of a line in pane coordinates; EM_POSFROMCHAR packs signed 16-bit
// coordinates.
static int LineTop(int line)
{
    LRESULT first = SendMessageA(g_pane, EM_LINEINDEX, line, 0);
    return static_cast<short>(HIWORD(SendMessageA(g_pane, EM_POSFROMCHAR, first, 0)));
}

static bool IsShown(int line, int firstVisible, int visibleLines)
{
    return line >= firstVisible && line < firstVisible + visibleLines;
}

static int PrintState()
{
    RECT client, pane, format;
    GetClientRect(g_main, &client);
    GetWindowRect(g_pane, &pane);
    MapWindowPoints(nullptr, g_main, reinterpret_cast<POINT*>(&pane), 2);
    SendMessageA(g_pane, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    PrintRect("client", client);
    PrintRect("pane", pane);
    printf("focus=%s\n", Describe(FocusInQuorvel()));
    printf("foreground=%s\n", Describe(GetForegroundWindow()));

    DWORD start = 0, end = 0;
    SendMessageA(g_pane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    printf("selection=%lu %lu\n", start, end);
    // Characters as the control counts them (UTF-16 units), the unit of the selection.
    printf("characters=%ld\n", static_cast<long>(SendMessageW(g_pane, WM_GETTEXTLENGTH, 0, 0)));

    // The text ends in CR LF, so its last line is the empty one where the caret
    // sits, and the newest log line is the one before it.
    int lines = static_cast<int>(SendMessageA(g_pane, EM_GETLINECOUNT, 0, 0));
    int firstVisible = static_cast<int>(SendMessageA(g_pane, EM_GETFIRSTVISIBLELINE, 0, 0));
    int lineHeight = lines > 1 ? LineTop(1) - LineTop(0) : 0;
    int visibleLines = lineHeight > 0 ? (format.bottom - format.top) / lineHeight : 0;
    PrintRect("format", format);
    printf("lines=%d\nfirst_visible=%d\nline_height=%d\nvisible_lines=%d\n", lines, firstVisible, lineHeight,
           visibleLines);
    printf("newest_line_visible=%s\n", IsShown(lines - 2, firstVisible, visibleLines) ? "yes" : "no");
    printf("caret_line_visible=%s\n", IsShown(lines - 1, firstVisible, visibleLines) ? "yes" : "no");
    return 0;
}

static int Select(const char* start, const char* end)
{
    SendMessageA(g_pane, EM_SETSEL, atoi(start), atoi(end));
    return 0;
}

static void PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Waits, at most five seconds, until `done` holds; messages keep flowing meanwhile.
static bool WaitFor(bool (*done)(HWND), HWND window)
{
    for (int tries = 0; tries < 100; ++tries) {
        PumpMessages();
        if (done(window)) return true;
        Sleep(50);
    }
    return false;
}

static bool IsForeground(HWND window) { return GetForegroundWindow() == window; }
static bool FocusIsInPane(HWND) { return FocusInQuorvel() == g_pane; }

static int Refocus()
{
    HWND own = CreateWindowExA(0, "STATIC", "quorvel_probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 400, 200, 100,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!own) return 1;
    SetForegroundWindow(own);
    bool taken = WaitFor(IsForeground, own);
    printf("taken=%s\nfocus_while_away=%s\n", taken ? "yes" : "no", Describe(FocusInQuorvel()));

    SetForegroundWindow(g_main);
    bool back = WaitFor(IsForeground, g_main);
    WaitFor(FocusIsInPane, nullptr);
    printf("given_back=%s\nfocus_after=%s\n", back ? "yes" : "no", Describe(FocusInQuorvel()));
    // The window goes with the process. Destroying it here would cost two
    // seconds: without a window manager Wine waits that long for the X window
    // to be withdrawn.
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("usage: quorvel_probe text|state|select S E|refocus|exit|close\n", stderr);
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);  // text mode would turn LF into CR LF
    const char* command = argv[1];
    if (!FindQuorvel()) return 1;
    if (strcmp(command, "text") == 0) return PrintText();
    if (strcmp(command, "state") == 0) return PrintState();
    if (strcmp(command, "select") == 0 && argc == 4) return Select(argv[2], argv[3]);
    if (strcmp(command, "refocus") == 0) return Refocus();
    if (strcmp(command, "exit") == 0) return PostMessageA(g_main, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0) ? 0 : 1;
    if (strcmp(command, "close") == 0) return PostMessageA(g_main, WM_CLOSE, 0, 0) ? 0 : 1;
    fprintf(stderr, "quorvel_probe: unknown command %s\n", command);
    return 2;
}
