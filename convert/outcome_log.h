// One outcome line through AppendLog.
#pragma once

// Formats `lineFormat` (one of outcome_texts.h) with `path` into the log
// line of at most 1,023 bytes and hands it to AppendLog; a path that does not
// fit is shown shortened at a whole character of the platform's encoding.
void LogOutcome(const char* lineFormat, const char* path);
