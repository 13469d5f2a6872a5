// The tool's command line: its options, and where its file names start.
#pragma once

#include "picture_options.h"

enum CommandLineRequest {
    kConvertFiles,
    kPrintHelp,
    kPrintVersion,
    kUsageError,
};

struct CommandLine {
    int firstFile;              // argv index of the first file name
    bool pictureOptions;        // any of --fit, --background, --square, --dither, --preview
    PictureOptions options;
    const char* complaint;      // for kUsageError: what is wrong, or null when only no file was named
    const char* complaintArgument;  // the argument the complaint is about, or ""
};

// Options come before the file names; "--" ends them. A usage error is any
// other option, --fit= other than crop or pad, a --background that is not
// #RRGGBB (six hexadecimal digits) or comes without --fit, a --square that is
// not LEFT,TOP,SIDE (whole numbers, the side at least 1) or comes without
// --fit=crop, or no file at all.
CommandLineRequest ParseCommandLine(int argc, char** argv, CommandLine* line);
