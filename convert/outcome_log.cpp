#include "outcome_log.h"

#include <cstdio>
#include <cstring>

#include "convert.h"
#include "file_name.h"

const int kLogLineSize = 1024;

void LogOutcome(const char* lineFormat, const char* path)
{
    // The line always ends with its format's own text and CR LF: a path too
    // long for the line is shown shortened, at a whole character.
    int room = kLogLineSize - 1 - (static_cast<int>(strlen(lineFormat)) - 2);  // "%s" gives way to the path
    int pathLength = static_cast<int>(strlen(path));
    int shownLength = WholePathPrefix(path, pathLength, room);
    char shortened[kLogLineSize];
    if (shownLength < pathLength) {
        memcpy(shortened, path, shownLength);
        shortened[shownLength] = '\0';
        path = shortened;
    }
    char line[kLogLineSize];
    snprintf(line, sizeof line, lineFormat, path);
    AppendLog(line);
}
