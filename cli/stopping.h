// A run stopped from outside: by SIGINT (Ctrl-C), SIGTERM or SIGHUP, or by
// its standard output's reader going away (quorvel ... | head -1). It ends at
// once with status 1, after removing the temporary files of the outputs under
// way, the tool's own and the picture module's (file_io.h), so that every
// output's name holds the file it held or a whole new one; outputs already
// in place stay. Lines that the C library still held for standard output are
// not printed.
#pragma once

// Takes SIGINT, SIGTERM and SIGHUP, except any that the tool was started with
// ignored (nohup, a shell's background job), and ignores SIGPIPE, so that a
// closed standard output shows as a failed write (EPIPE) instead of killing
// the run with status 141. Called first, before any output is made.
void StopOnSignals();

// The picture module's RemoveTemporaryFiles, to be called too once it is loaded.
void StopAlsoRemoving(void (*removeModuleTemporaryFiles)());

// Stops the run if the last write to standard output failed because nothing
// reads it any more.
void StopIfOutputClosed();

[[noreturn]] void StopRun();
