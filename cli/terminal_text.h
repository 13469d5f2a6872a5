// Log lines for a UTF-8 terminal.
#pragma once

#include <cstdio>

// Writes one code page 932 log line to `out` as UTF-8 ending in LF. The path
// inside the line is already UTF-8, as it was given, and is written as it is.
// Returns whether the line reports a converted file.
bool WriteLogLine(const char* line, FILE* out);

// Writes code page 932 text to `out` as UTF-8.
void WriteCp932AsUtf8(const char* text, size_t length, FILE* out);
