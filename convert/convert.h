// Conversion of one dropped bitmap file into a Palm bitmap database beside it.
#pragma once

const int kPathBufferSize = 260;  // a dropped path: at most 259 bytes and the NUL
const int kMaxPathLength = kPathBufferSize - 1;

// Checks the file at `droppedPath` (code page 932 on Windows, UTF-8 on POSIX),
// writes "<stem>.pdb" beside it when it is a 160 × 160 bitmap with 8 bits per
// pixel, and reports the outcome: one line through AppendLog, or, when memory
// runs out, an alert through ShowAlert and no line.
void ConvertBitmapFile(const char* droppedPath);

// Supplied by the front end, the only ways out of the conversion.
// AppendLog takes one code page 932 line, ending in CR LF, for the log.
void AppendLog(const char* text);
// ShowAlert shows a modal message with the given MB_* style and returns when
// the user has closed it.
void ShowAlert(const char* text, unsigned style);

const unsigned kAlertTopmost = 0x00040000;    // MB_TOPMOST
const unsigned kAlertIconError = 0x00000010;  // MB_ICONERROR
