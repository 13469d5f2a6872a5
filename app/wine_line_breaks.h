// Under Wine, where a long line of the log pane may wrap, found from that line
// alone rather than from the pane's whole text (wine_line_breaks.cpp says why).
#pragma once

#include <windows.h>

// Gives a Unicode EDIT control the word-break procedure; does nothing on Windows.
void UseOneLineBreaksUnderWine(HWND pane);
