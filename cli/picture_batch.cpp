#include "picture_batch.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "batch_order.h"
#include "convert.h"
#include "file_io.h"
#include "outcome_texts.h"
#include "stopping.h"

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
    bool outOfMemory;  // the memory alert was given
    bool done;
};

// How far one file's conversion has come; the batch's, under the lock.
struct FileState {
    FileTurn turn;    // the earlier files it waits for (batch_order.h)
    int lastAloneBefore;  // the latest earlier file whose turn is alone, which it waits for; -1: none
    bool started;     // a conversion of it began
    bool withOthers;  // other files converted while this conversion did
    bool alone;       // this conversion runs alone: no other file converts meanwhile
    bool retryAlone;  // it ran out of memory while others converted: it is converted again, alone
    bool refused;     // AwaitMemory refused it memory: it gives up, and starts again later
    bool paused;      // it waits inside AwaitMemory holding nothing
    size_t memory;    // what AwaitMemory let it have
    unsigned startsBefore;  // the batch's starts when it began
};

// Everything of the batch below is read and written under the lock.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;  // a file started or finished, or memory came back

struct Batch {
    PictureModuleEntry convert;
    char** paths;
    const PictureOptions* options;
    FileReport* reports;
    FileState* files;
    int count;
    int firstNotStarted;
    int firstUnfinished;    // the earliest file not done yet
    int converting;         // files whose conversion is under way
    int paused;             // of those, the ones waiting in AwaitMemory holding nothing
    int retriesWaiting;     // files to be converted again alone
    unsigned starts;        // conversions begun so far
    bool aloneRunning;      // a file converts alone: no other file starts or takes memory
    bool earliestNeedsRoom; // the earliest file asks more than there is room for: the others give back theirs
    size_t memoryBudget;
    size_t memoryHeld;
};

Batch g_batch;

// The file this thread converts, and its report; none outside a batch.
thread_local int t_file = -1;
thread_local FileReport* t_report = nullptr;

bool g_notConverted = false;  // outside a batch

// The budget when the system says nothing of its memory (sysconf fails,
// which Linux's does not): a gibibyte. The earliest file may take more
// anyway, so the figure only decides how many large files convert at once.
const size_t kBudgetWithoutFigures = size_t(1) << 30;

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
    return pages > 0 && pageSize > 0 ? size_t(pages) / 2 * size_t(pageSize) : kBudgetWithoutFigures;
}

// Under a limit of the address space (ulimit -v), what each thread reserves
// would take the room that the pictures need: the C library's arena of its
// own (64 MiB) and a stack the size of the main thread's (8 MiB). There the
// threads share the main arena and take stacks of 1 MiB, sixteen times what
// a conversion was seen to use, so that a file converted alone in a batch
// has the room it has in a run of its own.
const size_t kStackUnderALimit = size_t(1) << 20;

bool AddressSpaceLimited()
{
    struct rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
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

// How many files past the first not started a thread looks for one that may
// start, when that one waits for an earlier file: enough to keep every
// thread busy beside a long run of files that touch.
const int kLookAhead = 4 * kMaxThreads;

bool MayStart(int file)
{
    const FileState& state = g_batch.files[file];
    if (state.started) return false;
    if (state.turn.alone) return g_batch.firstUnfinished == file;
    if (state.lastAloneBefore >= 0 && !g_batch.reports[state.lastAloneBefore].done) return false;
    for (int i = 0; i < state.turn.waitCount; ++i)
        if (!g_batch.reports[state.turn.waitsFor[i]].done) return false;
    return true;
}

const int kWait = -1, kBatchDone = -2;

// The file this thread converts next, marked started; under the lock.
int TakeFile()
{
    Batch& batch = g_batch;
    int first = batch.firstUnfinished;
    // A file to be tried again alone goes first once it is the earliest and
    // nothing converts but files paused without memory, which stay paused.
    if (first < batch.count && batch.files[first].retryAlone) {
        if (batch.converting - batch.paused > 0) return kWait;
        batch.files[first].retryAlone = false;
        batch.files[first].alone = true;
        batch.aloneRunning = true;
        --batch.retriesWaiting;
        return first;
    }
    if (batch.aloneRunning) return kWait;
    while (batch.firstNotStarted < batch.count && batch.files[batch.firstNotStarted].started) ++batch.firstNotStarted;
    if (batch.firstNotStarted == batch.count) return batch.retriesWaiting > 0 ? kWait : kBatchDone;
    int end = batch.firstNotStarted + kLookAhead < batch.count ? batch.firstNotStarted + kLookAhead : batch.count;
    for (int file = batch.firstNotStarted; file < end; ++file)
        if (MayStart(file)) return file;
    return kWait;
}

void BeginConversion(int file)
{
    FileState& state = g_batch.files[file];
    state.started = true;
    state.withOthers = g_batch.converting > 0;
    state.startsBefore = ++g_batch.starts;
    ++g_batch.converting;
    g_batch.reports[file] = FileReport{};
}

void DropReport(FileReport* report)
{
    free(report->line);
    free(report->message);
    *report = FileReport{};
}

// After a conversion: its report is kept; or, when it gave up the memory it
// held for another file, dropped for a new start like any file's; or, when
// it ran out of memory while other files converted, dropped for a
// conversion alone.
void EndConversion(int file)
{
    FileState& state = g_batch.files[file];
    FileReport& report = g_batch.reports[file];
    --g_batch.converting;
    g_batch.memoryHeld -= state.memory;
    state.memory = 0;
    bool withOthers = state.withOthers || g_batch.starts != state.startsBefore;
    if (state.alone) g_batch.aloneRunning = false;
    if (state.refused) {
        DropReport(&report);
        state.started = false;
        if (file < g_batch.firstNotStarted) g_batch.firstNotStarted = file;
    } else if (!state.alone && withOthers && (report.outOfMemory || report.streamsMissing)) {
        DropReport(&report);
        state.retryAlone = true;
        ++g_batch.retriesWaiting;
    } else {
        report.done = true;
    }
    state.refused = false;
    if (file == g_batch.firstUnfinished) g_batch.earliestNeedsRoom = false;
    while (g_batch.firstUnfinished < g_batch.count && g_batch.reports[g_batch.firstUnfinished].done)
        ++g_batch.firstUnfinished;
    pthread_cond_broadcast(&g_changed);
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
}

void* ConvertFiles(void*)
{
    pthread_mutex_lock(&g_lock);
    for (;;) {
        int file = TakeFile();
        if (file == kBatchDone) break;
        if (file == kWait) {
            pthread_cond_wait(&g_changed, &g_lock);
            continue;
        }
        BeginConversion(file);
        pthread_mutex_unlock(&g_lock);
        ConvertOne(file);
        pthread_mutex_lock(&g_lock);
        EndConversion(file);
    }
    pthread_mutex_unlock(&g_lock);
    return nullptr;
}

// The file's line, then its messages, as they would have come one file at a
// time. False when standard output could not be written.
bool PrintReport(FileReport* report)
{
    bool printed = fwrite(report->line, 1, report->lineSize, stdout) == report->lineSize;
    if (report->messageSize > 0 || report->streamsMissing) {
        printed = fflush(stdout) == 0 && printed;
        fwrite(report->message, 1, report->messageSize, stderr);
        if (report->streamsMissing) ShowAlert(kAlertOutOfMemory, kAlertTopmost);
    }
    StopIfOutputClosed();
    free(report->line);
    free(report->message);
    return printed;
}

// Whether this file may have `bytes` more now: true to take them, false to
// give up (it holds memory that the earliest file, or one to be converted
// alone, is waiting for), or -1 to wait.
int MemoryAnswer(int file, size_t bytes)
{
    const Batch& batch = g_batch;
    const FileState& state = batch.files[file];
    if (state.alone) return 1;
    bool fits = batch.memoryHeld + bytes <= batch.memoryBudget;
    if (file == batch.firstUnfinished) return fits || batch.memoryHeld == state.memory ? 1 : -1;
    bool othersWaitForRoom = batch.earliestNeedsRoom || batch.aloneRunning ||
                             (batch.firstUnfinished < batch.count && batch.files[batch.firstUnfinished].retryAlone);
    if (state.refused || (othersWaitForRoom && state.memory > 0)) return 0;
    return fits && !othersWaitForRoom ? 1 : -1;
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

void NoteOutOfMemory()
{
    NoteNotConverted();
    if (t_report) t_report->outOfMemory = true;
}

// Files converted at once hold at most the budget between them. The earliest
// file not done is the exception, as it would be converted alone: when it
// asks for more than there is room for, the others give back what they hold
// (a file that holds memory gives up at its next request, to be tried again
// alone; files that hold none wait) and it goes on alone, the others waiting
// until it is done. So no file ever waits while holding memory that another
// waits for, and the batch never waits on itself.
bool AwaitMemory(size_t bytes)
{
    if (t_file < 0) return true;
    pthread_mutex_lock(&g_lock);
    FileState& state = g_batch.files[t_file];
    int answer;
    while ((answer = MemoryAnswer(t_file, bytes)) < 0) {
        if (t_file == g_batch.firstUnfinished && !g_batch.earliestNeedsRoom) {
            g_batch.earliestNeedsRoom = true;
            pthread_cond_broadcast(&g_changed);
        }
        state.paused = state.memory == 0;
        g_batch.paused += state.paused;
        if (state.paused) pthread_cond_broadcast(&g_changed);  // a file waiting to convert alone may go now
        pthread_cond_wait(&g_changed, &g_lock);
        g_batch.paused -= state.paused;
        state.paused = false;
    }
    if (answer == 1) {
        g_batch.memoryHeld += bytes;
        state.memory += bytes;
        if (t_file == g_batch.firstUnfinished) g_batch.earliestNeedsRoom = false;
    } else {
        state.refused = true;
    }
    pthread_mutex_unlock(&g_lock);
    return answer == 1;
}

bool ConvertPictureBatch(PictureModuleEntry convert, char** paths, int count, const PictureOptions& options)
{
    return ConvertPictureBatchWithin(convert, paths, count, options, MemoryBudget());
}

bool ConvertPictureBatchWithin(PictureModuleEntry convert, char** paths, int count, const PictureOptions& options,
                               size_t memoryBudget)
{
    FileReport* reports = static_cast<FileReport*>(calloc(size_t(count), sizeof(FileReport)));
    FileState* files = static_cast<FileState*>(calloc(size_t(count), sizeof(FileState)));
    if (!reports || !files) {
        free(reports);
        free(files);
        ShowAlert(kAlertOutOfMemory, kAlertTopmost);
        return false;
    }
    FileTurn* turns = static_cast<FileTurn*>(malloc(sizeof(FileTurn) * size_t(count)));
    bool ordered = turns && FindTurns(paths, count, options, turns);
    int lastAlone = -1;
    for (int file = 0; file < count; ++file) {
        // Without the order, one file at a time.
        files[file].turn = ordered ? turns[file] : FileTurn{{}, 0, true};
        files[file].lastAloneBefore = lastAlone;
        if (files[file].turn.alone) lastAlone = file;
    }
    free(turns);

    g_batch = Batch{convert, paths, &options, reports, files, count, 0, 0, 0, 0, 0, 0, false, false, memoryBudget, 0};
    int wanted = CoreCount();
    if (wanted > count) wanted = count;
    if (wanted > kMaxThreads) wanted = kMaxThreads;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (AddressSpaceLimited()) {
        mallopt(M_ARENA_MAX, 1);
        pthread_attr_setstacksize(&attributes, kStackUnderALimit);
    }
    pthread_t threads[kMaxThreads];
    int started = 0;
    while (started < wanted && pthread_create(&threads[started], &attributes, ConvertFiles, nullptr) == 0) ++started;
    pthread_attr_destroy(&attributes);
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
    free(files);
    return allConverted && !g_notConverted && fflush(stdout) == 0;
}
