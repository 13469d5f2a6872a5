// Quorvel: the main window. Files dropped on it from the shell are converted
// one after another, and each outcome is appended to the log pane that fills it.

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "convert.h"
#include "log_pane.h"
#include "outcome_log.h"
#include "outcome_texts.h"
#include "resource.h"

static HINSTANCE g_instance;

// メモリが足りません (not enough memory), code page 932.
static const char kAlertPaneFull[] = "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

static void OnCreate(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    CreateLogPane(window, g_instance, client.right - client.left, client.bottom - client.top);
    DragAcceptFiles(window, TRUE);
    AppendIntroText();
}

static void OnSize(int width, int height) { MoveWindow(LogPane(), 0, 0, width, height, TRUE); }

static void OnSetFocus() { SetFocus(LogPane()); }

static void OnCommand(HWND window, WORD id, WORD notification)
{
    if (id == IDM_EXIT)
        DestroyWindow(window);
    else if (id == IDC_LOG && notification == EN_ERRSPACE)
        ShowAlert(kAlertPaneFull, MB_TOPMOST | MB_ICONERROR);
}

// The drop's path number `index`, converted. A path that does not fit
// `path` is passed whole, in a buffer sized for it, never cut (cut, it would
// name another file): the conversion refuses it as too long to open, after
// the checks of its name. A query that fails is logged as a path that cannot
// be opened, with no path to show.
static void ConvertDroppedPath(HDROP drop, UINT index, char (&path)[kPathBufferSize])
{
    UINT length = DragQueryFileA(drop, index, nullptr, 0);
    bool fits = length < sizeof path;
    char* whole = fits ? path : static_cast<char*>(malloc(length + 1));
    if (!whole) {
        ShowAlert(kAlertOutOfMemory, MB_TOPMOST);
        return;
    }
    UINT size = fits ? sizeof path : length + 1;
    bool copied = length != 0 && DragQueryFileA(drop, index, whole, size) != 0;
    // The shell ends the path with a zero; the buffer's last byte is one
    // whatever it wrote, so that a path is never read past its buffer.
    whole[size - 1] = '\0';
    if (copied)
        ConvertBitmapFile(whole);
    else
        LogOutcome(kLineCannotOpen, "");
    if (!fits) free(whole);
}

// Every file of one drop is converted, in the order the shell lists them,
// before the window takes its next message.
static void OnDropFiles(HDROP drop)
{
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    char path[kPathBufferSize];
    for (UINT i = 0; i < count; ++i) ConvertDroppedPath(drop, i, path);
    DragFinish(drop);  // the shell allocated the drop for us to release
}

static LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: OnCreate(window); return 0;
    case WM_SIZE: OnSize(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS: OnSetFocus(); return 0;
    case WM_COMMAND: OnCommand(window, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

static void RegisterMainClass(HINSTANCE instance)
{
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, "IDI_ICON");
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = "QUORVEL";
    windowClass.lpszClassName = "QUORVEL";
    windowClass.hIconSm = LoadIconA(instance, "IDI_SICON");
    RegisterClassExA(&windowClass);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    RegisterMainClass(instance);
    g_instance = instance;

    HWND window = CreateWindowExA(0, "QUORVEL", "Quorvel", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 440, 220,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) return 0;
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
