// pane_wrap_test: whether Quorvel's log pane wraps long lines exactly where a
// plain EDIT control with the pane's styles does, at many widths. The pane
// brings a word-break procedure of its own under Wine; this shows it changes
// nothing the user sees.
//
//   pane_wrap_test LINESFILE     code page 932 lines, each ending in CR LF
//
// Prints one line per width that differs, then a summary. Exit status: 0 the
// same everywhere, 1 a difference or nothing wrapped, 2 usage or set-up.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "convert.h"  // AppendLog
#include "log_pane.h"

static char g_lines[65536];

static HWND MakePlainPane(HWND parent)
{
    HWND plain = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 0, 0,
                                 100, 100, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(plain, EM_SETLIMITTEXT, 0, 0);
    return plain;
}

// Each line goes to Quorvel's pane through AppendLog and to the plain control
// the same way, so both hold the same text.
static int AppendLines(HWND plain)
{
    int count = 0;
    for (char* line = g_lines; *line;) {
        char* end = strstr(line, "\r\n");
        if (!end) break;
        char saved = end[2];
        end[2] = '\0';
        AppendLog(line);
        SendMessageA(plain, EM_SETSEL, static_cast<WPARAM>(-2), static_cast<LPARAM>(-1));
        SendMessageA(plain, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line));
        end[2] = saved;
        line = end + 2;
        ++count;
    }
    return count;
}

// Compares where every screen line starts; returns the number of screen lines.
static int CompareLayout(HWND pane, HWND plain, int width, bool* same)
{
    int paneLines = static_cast<int>(SendMessageA(pane, EM_GETLINECOUNT, 0, 0));
    int plainLines = static_cast<int>(SendMessageA(plain, EM_GETLINECOUNT, 0, 0));
    *same = paneLines == plainLines;
    for (int i = 0; *same && i < paneLines; ++i) {
        LRESULT paneStart = SendMessageA(pane, EM_LINEINDEX, i, 0);
        LRESULT plainStart = SendMessageA(plain, EM_LINEINDEX, i, 0);
        if (paneStart != plainStart) {
            printf("width %d: screen line %d starts at %ld in the pane, at %ld in the plain control\n", width, i,
                   static_cast<long>(paneStart), static_cast<long>(plainStart));
            *same = false;
        }
    }
    if (paneLines != plainLines) printf("width %d: %d screen lines in the pane, %d in the plain control\n", width,
                                        paneLines, plainLines);
    return paneLines;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: pane_wrap_test LINESFILE\n", stderr);
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (!file) return 2;
    size_t length = fread(g_lines, 1, sizeof g_lines - 1, file);
    fclose(file);
    g_lines[length] = '\0';

    HWND parent = CreateWindowExA(0, "STATIC", "pane_wrap_test", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!parent) return 2;
    CreateLogPane(parent, GetModuleHandleA(nullptr), 100, 100);
    HWND pane = LogPane();
    HWND plain = MakePlainPane(parent);
    bool ownBreaks = SendMessageA(pane, EM_GETWORDBREAKPROC, 0, 0) != 0;
    int textLines = AppendLines(plain);

    int widths = 0, differing = 0, wrappedWidths = 0;
    for (int width = 60; width <= 760; width += 7, ++widths) {
        MoveWindow(pane, 0, 0, width, 400, FALSE);
        MoveWindow(plain, 0, 0, width, 400, FALSE);
        bool same = false;
        int screenLines = CompareLayout(pane, plain, width, &same);
        if (!same) ++differing;
        if (screenLines > textLines + 1) ++wrappedWidths;  // the last screen line is the empty one
    }
    printf("own_word_breaks=%s text_lines=%d widths=%d wrapped_at=%d differing=%d\n", ownBreaks ? "yes" : "no",
           textLines, widths, wrappedWidths, differing);
    return differing == 0 && wrappedWidths > 0 ? 0 : 1;
}
