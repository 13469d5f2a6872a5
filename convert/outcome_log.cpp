#include "outcome_log.h"

#include <cstdio>

#include "convert.h"

const int kLogLineSize = 1024;

void LogOutcome(const char* lineFormat, const char* path)
{
    char line[kLogLineSize];
    snprintf(line, sizeof line, lineFormat, path);
    AppendLog(line);
}
