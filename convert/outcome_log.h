// One outcome line through AppendLog.
#pragma once

// Formats `lineFormat` (one of outcome_texts.h) with `path` into the log
// line and hands it to AppendLog.
void LogOutcome(const char* lineFormat, const char* path);
