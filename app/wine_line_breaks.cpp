#include "wine_line_breaks.h"

#include <cstring>
#include <usp10.h>  // the types of ScriptBreak, which is looked up at run time

// Where a line too long for the pane may wrap. Wine's EDIT control asks
// Uniscribe's ScriptBreak about the pane's whole text and forgets the answer at
// every change, so each appended line that wraps costs time in proportion to
// all the lines before it, and a long drop slows down as it goes. This
// procedure asks the same function about the one line being wrapped: the
// breaks on a line depend on that line's characters, so the pane wraps where
// it did, at a cost that does not grow.
typedef HRESULT(WINAPI* ScriptBreakFunction)(const WCHAR*, int, const SCRIPT_ANALYSIS*, SCRIPT_LOGATTR*);
static ScriptBreakFunction g_scriptBreak;

// A log line is one line of the conversion's 1,024-byte buffer at most.
const int kMaxLineCharacters = 1024;

// The control asks about the same line several times while it wraps it, so
// the breaks of the line asked about last are kept, with a copy of the line.
static WCHAR g_breaksLine[kMaxLineCharacters];
static SCRIPT_LOGATTR g_breaks[kMaxLineCharacters];
static int g_breaksLength = -1;

static bool FindBreaks(const WCHAR* line, int length)
{
    if (length == g_breaksLength && memcmp(line, g_breaksLine, length * sizeof line[0]) == 0) return true;
    g_breaksLength = -1;
    SCRIPT_ANALYSIS analysis = {};
    analysis.eScript = SCRIPT_UNDEFINED;
    if (FAILED(g_scriptBreak(line, length, &analysis, g_breaks))) return false;
    memcpy(g_breaksLine, line, length * sizeof line[0]);
    g_breaksLength = length;
    return true;
}

// The answers the control's own procedure gives, from the line's breaks.
static int CALLBACK FindBreakInLine(LPWSTR line, int current, int length, int action)
{
    if (length > kMaxLineCharacters) length = kMaxLineCharacters;
    if (current > length) current = length;
    if (length <= 0 || !FindBreaks(line, length)) return action == WB_ISDELIMITER ? 0 : current;

    switch (action) {
    case WB_LEFT:  // the last place before `current` where the line may break
        if (current > 0) --current;
        while (current > 0 && !g_breaks[current].fSoftBreak) --current;
        return current;
    case WB_RIGHT:  // the first place from `current` on
        while (current < length && line[current] && !g_breaks[current].fSoftBreak) ++current;
        return current;
    case WB_ISDELIMITER:
        return current < length && g_breaks[current].fWhiteSpace;
    }
    return 0;
}

static bool RunsOnWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// Only under Wine: Windows' own control has no such cost, and its own rule for
// where lines break stays as it is.
void UseOneLineBreaksUnderWine(HWND pane)
{
    if (!RunsOnWine()) return;
    HMODULE uniscribe = LoadLibraryA("usp10.dll");
    if (!uniscribe) return;  // the control's own rule then, only slower
    // Through void*, as GetProcAddress's result has no type of its own.
    g_scriptBreak =
        reinterpret_cast<ScriptBreakFunction>(reinterpret_cast<void*>(GetProcAddress(uniscribe, "ScriptBreak")));
    if (g_scriptBreak) SendMessageW(pane, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(FindBreakInLine));
}
