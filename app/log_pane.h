// The log pane: a read-only multi-line EDIT control filling the main window,
// showing the instructions and then one line per dropped file.
#pragma once

#include <windows.h>

// Creates the pane as child IDC_LOG of `parent`, covering (0, 0, width, height).
void CreateLogPane(HWND parent, HINSTANCE instance, int width, int height);

HWND LogPane();

// The eight lines of instructions shown at start.
void AppendIntroText();

