#include <windows.h>

#include "convert.h"

static_assert(kAlertTopmost == MB_TOPMOST, "the conversion's alert style is an MB_* value");

// Owned by the window that has the keyboard focus, so it stays in front of
// it; with no focus in this program it has no owner.
void ShowAlert(const char* text, unsigned style) { MessageBoxA(GetFocus(), text, "Quorvel", style); }
