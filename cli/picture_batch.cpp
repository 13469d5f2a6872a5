#include "picture_batch.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "file_io.h"
#include "outcome_texts.h"
#include "stopping.h"
#include "terminal_text.h"

namespace {

// What one file printed, gathered until its turn.
struct FileReport {
    FILE* lines;  // open_memstream's, onto line/lineSize
    char* line;
    size_t lineSize;
    FILE* messages;
    char* message;
    size_t messageSize;
    bool streamsMissing;  // the streams could not be had: the file was skipped for want of memory
    bool notConverted;
    bool done;
    size_t memory;  // what the file's conversion was let have (AwaitMemory)
};

// Everything of the batch below is read and written under the lock.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;  // a file finished, and its memory came back

struct Batch {
    PictureModuleEntry convert;
    char** paths;
    const PictureOptions* options;
    FileReport* reports;
    int count;
    int nextFile;         // the next file a thread takes
    int firstUnfinished;  // the earliest file not done yet, which is never held back
    size_t memoryBudget;
    size_t memoryHeld;
};

Batch g_batch;

// The file this thread converts, and its report; none outside a batch.
thread_local int t_file = -1;
thread_local FileReport* t_report = nullptr;

bool g_notConverted = false;  // outside a batch

// The memory alert, for a report of the batch's own that memory was lacking for.
void ShowOutOfMemory()
{
    fputs("quorvel: ", stderr);
    WriteCp932AsUtf8(kAlertOutOfMemory, strlen(kAlertOutOfMemory), stderr);
    fputc('\n', stderr);
}

// The memory the files converted at once may hold between them: three
// quarters of what the system says is available when the batch starts (the
// rest for the system and the files' smaller blocks), or half the machine's
// memory when it does not say.
size_t MemoryBudget()
{
    FILE* meminfo = fopen("/proc/meminfo", "r");
    unsigned long long availableKiB = 0;
    if (meminfo) {
        char line[256];
        while (fgets(line, sizeof line, meminfo))
            if (sscanf(line, "MemAvailable: %llu kB", &availableKiB) == 1) break;
        fclose(meminfo);
    }
    if (availableKiB > 0) return size_t(availableKiB / 4 * 3 * 1024);
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? size_t(pages) / 2 * size_t(pageSize) : size_t(1) << 30;
}

int CoreCount()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) return CPU_COUNT(&cores);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

void ReportPreviewFailure(const char* previewPath)
{
    fflush(LineStream());  // after the file's line
    fprintf(MessageStream(), "quorvel: could not write the preview %s\n", previewPath);
    NoteNotConverted();
}

void ConvertOne(int file)
{
    FileReport* report = &g_batch.reports[file];
    report->lines = open_memstream(&report->line, &report->lineSize);
    report->messages = open_memstream(&report->message, &report->messageSize);
    if (report->lines && report->messages) {
        t_file = file;
        t_report = report;
        g_batch.convert(g_batch.paths[file], g_batch.options, ReportPreviewFailure);
        t_report = nullptr;
        t_file = -1;
    }
    // A stream that could not be had, or could not grow, is a report lost
    // for want of memory, and is said so.
    report->streamsMissing = !report->lines || !report->messages || ferror(report->lines) || ferror(report->messages);
    // Closing a memory stream sets its text and size for good.
    if (report->lines) fclose(report->lines);
    if (report->messages) fclose(report->messages);
    report->lines = report->messages = nullptr;

    pthread_mutex_lock(&g_lock);
    report->done = true;
    g_batch.memoryHeld -= report->memory;
    while (g_batch.firstUnfinished < g_batch.count && g_batch.reports[g_batch.firstUnfinished].done)
        ++g_batch.firstUnfinished;
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_lock);
}

void* ConvertFiles(void*)
{
    for (;;) {
        pthread_mutex_lock(&g_lock);
        int file = g_batch.nextFile < g_batch.count ? g_batch.nextFile++ : -1;
        pthread_mutex_unlock(&g_lock);
        if (file < 0) return nullptr;
        ConvertOne(file);
    }
}

// The file's line, then its messages, as they would have come one file at a
// time. False when standard output could not be written.
bool PrintReport(FileReport* report)
{
    bool printed = fwrite(report->line, 1, report->lineSize, stdout) == report->lineSize;
    if (report->messageSize > 0 || report->streamsMissing) {
        printed = fflush(stdout) == 0 && printed;
        fwrite(report->message, 1, report->messageSize, stderr);
        if (report->streamsMissing) ShowOutOfMemory();
    }
    StopIfOutputClosed();
    free(report->line);
    free(report->message);
    return printed;
}

}  // namespace

FILE* LineStream() { return t_report ? t_report->lines : stdout; }
FILE* MessageStream() { return t_report ? t_report->messages : stderr; }

bool RunNotConverted() { return g_notConverted; }

void NoteNotConverted()
{
    if (t_report)
        t_report->notConverted = true;
    else
        g_notConverted = true;
}

// The earliest file not done is let have what it asks whatever the others
// hold, as if it were converted alone, so that the batch never waits on
// itself; the others wait until what they ask fits in the budget.
void AwaitMemory(size_t bytes)
{
    if (t_file < 0) return;
    pthread_mutex_lock(&g_lock);
    while (t_file != g_batch.firstUnfinished && g_batch.memoryHeld + bytes > g_batch.memoryBudget)
        pthread_cond_wait(&g_changed, &g_lock);
    g_batch.memoryHeld += bytes;
    t_report->memory += bytes;
    pthread_mutex_unlock(&g_lock);
}

bool ConvertPictureBatch(PictureModuleEntry convert, char** paths, int count, const PictureOptions& options)
{
    FileReport* reports = static_cast<FileReport*>(calloc(size_t(count), sizeof(FileReport)));
    if (!reports) {
        ShowOutOfMemory();
        return false;
    }
    g_batch = Batch{convert, paths, &options, reports, count, 0, 0, MemoryBudget(), 0};
    int wanted = CoreCount();
    if (wanted > count) wanted = count;
    if (wanted > kMaxThreads) wanted = kMaxThreads;
    pthread_t threads[kMaxThreads];
    int started = 0;
    while (started < wanted && pthread_create(&threads[started], nullptr, ConvertFiles, nullptr) == 0) ++started;
    // Without a thread of its own (none could be started), the batch runs here.
    if (started == 0) ConvertFiles(nullptr);

    bool allConverted = true;
    for (int file = 0; file < count; ++file) {
        pthread_mutex_lock(&g_lock);
        while (!reports[file].done) pthread_cond_wait(&g_changed, &g_lock);
        pthread_mutex_unlock(&g_lock);
        allConverted = PrintReport(&reports[file]) && !reports[file].notConverted && !reports[file].streamsMissing &&
                       allConverted;
    }
    for (int i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
    free(reports);
    return allConverted && !g_notConverted && fflush(stdout) == 0;
}
