#include <windows.h>

#include "convert.h"
#include "log_pane.h"

static_assert(kAlertTopmost == MB_TOPMOST && kAlertIconError == MB_ICONERROR, "the conversion's styles are MB_* values");

// Owned by the window that has the keyboard focus, so it stays in front of
// it; with no focus in this program it has no owner. The lines before the
// alert are in the pane while it is shown.
void ShowAlert(const char* text, unsigned style)
{
    FlushLog();
    MessageBoxA(GetFocus(), text, "Quorvel", style);
}
