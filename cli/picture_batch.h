// The picture options' files converted on all the machine's cores, each line
// printed in the order of the files as soon as it and all before it are done.
// Files that touch (batch_order.h) are converted in their order, one after
// the other, and the files converted at once share a budget of memory
// (AwaitMemory), so that a batch gives what one file at a time gives.
#pragma once

#include <cstdio>

#include "picture_module.h"

// Converts paths[0 … count − 1] with the module's entry point on one thread
// per core (at most one per file, at most kMaxThreads), printing what each
// file reports in the order given. Returns whether every file converted and
// every line was printed.
bool ConvertPictureBatch(PictureModuleEntry convert, char** paths, int count, const PictureOptions& options);

// The same within a memory budget of `memoryBudget` bytes, where
// ConvertPictureBatch takes three quarters of what the system says is
// available.
bool ConvertPictureBatchWithin(PictureModuleEntry convert, char** paths, int count, const PictureOptions& options,
                               size_t memoryBudget);

// Where the file being converted on this thread reports: its line (stdout)
// and its messages (stderr), gathered until the file's turn to be printed;
// the tool's own streams outside a batch.
FILE* LineStream();
FILE* MessageStream();

// The file being converted on this thread did not convert (or its preview
// failed); outside a batch, the run as a whole, which RunNotConverted says.
void NoteNotConverted();
bool RunNotConverted();
// The same, for want of memory: a file that ran out of memory while others
// were converted is converted again, alone, before its line is printed.
void NoteOutOfMemory();
