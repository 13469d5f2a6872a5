#!/usr/bin/python3
"""make bench's part for the page (build/web/quorvel.html) in headless
Chromium, against the command-line tool on the same files and the same four
processors. BENCHMARKS.md ("The page in Chromium") explains it.

1. One 12-megapixel JPEG dropped ROUNDS times on the page with one Worker:
   each stage as the engine times it (the file into the module, decoding,
   the original for the card, the fit, the palette mapping), against the
   same entry built natively (page_entry_speed) on the same file; both must
   make the same database.
2. Thirty photographs of 2 to 12 megapixels (JPEGs made from the photographs
   of Debian's plasma-workspace-wallpapers and mate-backgrounds) in one drop,
   Chromium and the tool both held to the same four processors (taskset):
   the page's time from its drop event to the moment it has nothing left to
   do, its last card drawn, against the tool's whole run; the memory of the
   page's processes at its peak during the drop, against the tool's peak,
   and 15 s after the last card, against before the drop.
3. Four 100-megapixel PNGs in one drop: the peaks as above.

Memory is counted as the proportional set size (PSS, /proc/PID/smaps_rollup):
a process's own resident pages, and of each page it shares with other
processes its share. Resident sets (VmRSS) count the pages of Chromium's
code, mapped by each of its processes, whole in each, and a sum of them
counts them as often as there are processes; PSS counts them once between
them. The page's processes are its renderer (the one that runs its Workers,
which are its threads) and the GPU process, which draws it; not the spare
renderer Chromium keeps ready for the next tab, which runs nothing of the
page, nor the browser process. Their PSS is sampled together every 20 ms
from the drop to the last card (speed.py runs on the other processors, so
that the sampling takes nothing from the four), and the peak is the most
they held at one moment, where a sum of each one's peak (VmHWM) would add
peaks of different moments. The tool's PSS is sampled the same way every
5 ms. The pages of files mapped (Chromium's code above all) are shared
with every other Chromium on the machine, so their share is smaller while
others run: the report gives that part of the page's PSS before the drop;
the growth over before the drop hardly depends on it. The earlier count,
each process's VmHWM summed with the spare renderer's, is reported beside.

    speed.py QUORVEL_HTML PAGE_ENTRY_SPEED    (from make bench)

The tables go into BENCH_OUT/report.md and the targets into
BENCH_OUT/targets.tsv (build/bench/parts/page when run alone), the raw
figures into BENCH_OUT/figures.tsv.
"""

import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
from browser import Browser, wait_until  # noqa: E402
from pictures import DATABASE_PIXELS_OFFSET  # noqa: E402

WORK = os.path.join(ROOT, "build", "bench", "web")
OUT = os.environ.get("BENCH_OUT") or os.path.join(ROOT, "build", "bench", "parts", "page")
QUORVEL = os.path.join(ROOT, "build", "native", "quorvel")
IMAGEMAGICK = "/usr/bin/convert-im6.q16"
ROUNDS = int(os.environ.get("WEB_ROUNDS", "11"))
DROPS = int(os.environ.get("WEB_DROPS", "5"))  # runs of the thirty photographs, each way
SETTLE_SECONDS = 15
# How often the memory of the page's processes, and the tool's, is sampled.
PAGE_SAMPLE_SECONDS = 0.02
TOOL_SAMPLE_SECONDS = 0.005
MIB = 1024 * 1024

WALLPAPERS = ["BytheWater", "ColdRipple", "ColorfulCups", "DarkestHour", "EveningGlow", "FallenLeaf", "Grey", "Kite",
              "OneStandsOut", "Path"]
BACKGROUNDS = ["Aqua", "Dune", "LadyBird", "YellowFlower"]


def processors():
    """The four processors both the page and the tool are held to: the
    first four this process may run on."""
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < 4:
        sys.exit("speed.py: needs four processors, has %d" % len(allowed))
    return ",".join(str(core) for core in allowed[:4])


CORES = processors()


def keep_off_the_cores():
    """This script, its sampling of memory and the chromedriver it starts
    run on the other processors, where there are any, so that they take
    nothing from the four the page and the tool are measured on."""
    others = sorted(os.sched_getaffinity(0))[4:]
    if others:
        os.sched_setaffinity(0, others)


def unpacked(package):
    return subprocess.run(["sh", os.path.join(ROOT, "bench", "picture", "unpacked.sh"), package], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.strip()


def sources():
    """The fourteen photographs the thirty are made from."""
    wallpapers = os.path.join(unpacked("plasma-workspace-wallpapers"), "usr", "share", "wallpapers")
    backgrounds = os.path.join(unpacked("mate-backgrounds"), "usr", "share", "backgrounds", "mate", "nature")
    return ([os.path.join(wallpapers, name, "contents", "images", "2560x1600.jpg") for name in WALLPAPERS] +
            [os.path.join(backgrounds, name + ".jpg") for name in BACKGROUNDS])


def made(folder, names, make):
    """Makes the files once (a marker says they are whole), returns their paths."""
    paths = [os.path.join(folder, name) for name in names]
    if not os.path.exists(os.path.join(folder, "complete")):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        make(paths)
        open(os.path.join(folder, "complete"), "w").close()
    return paths


def thirty_photographs():
    """photo-01.jpg … photo-30.jpg: from 2 to 12 megapixels in even steps,
    landscape 3:2 and 4:3 and every third one portrait, each a package's
    photograph resized and cropped to it, quality 90, 4:2:0 as a camera
    stores it."""
    def make(paths):
        photographs = sources()
        for index, path in enumerate(paths):
            megapixels = 2 + 10 * index / (len(paths) - 1)
            aspect = 3 / 2 if index % 2 == 0 else 4 / 3
            width = round((megapixels * 1e6 * aspect) ** 0.5)
            height = round(width / aspect)
            if index % 3 == 2:
                width, height = height, width
            size = "%dx%d" % (width, height)
            subprocess.run([IMAGEMAGICK, photographs[index % len(photographs)], "-resize", size + "^", "-gravity",
                            "center", "-extent", size, "-quality", "90", "-sampling-factor", "2x2", path], check=True)
    return made(os.path.join(WORK, "thirty"), ["photo-%02d.jpg" % (i + 1) for i in range(30)], make)


def twelve_megapixel_jpeg():
    """The picture path's speed table's 12-megapixel JPEG (bench/picture/speed.sh
    makes it the same way): four of the package's photographs two by two,
    4096 × 3072 at quality 92 with 4:2:0 chroma."""
    def make(paths):
        photo = dict(zip(WALLPAPERS, sources()))
        subprocess.run([IMAGEMAGICK, "(", photo["BytheWater"], photo["ColorfulCups"], "-resize", "2048x1536^",
                        "-gravity", "center", "-extent", "2048x1536", "+append", ")",
                        "(", photo["Kite"], photo["FallenLeaf"], "-resize", "2048x1536^", "-gravity", "center",
                        "-extent", "2048x1536", "+append", ")", "-append", "-quality", "92",
                        "-sampling-factor", "2x2", paths[0]], check=True)
    return made(os.path.join(WORK, "twelve"), ["photo-12mp.jpg"], make)[0]


def huge_pngs():
    """Four 100-megapixel PNGs (10000 × 10000, each another of the package's
    photographs resized, as bench/picture/speed.sh makes one). Four files of
    their own, not links to one: the tool converts links to one file one
    after another, as the same file, where it converts four files at once."""
    def make(paths):
        for path, photograph in zip(paths, sources()):
            subprocess.run([IMAGEMAGICK, photograph, "-resize", "10000x10000!", "-define", "png:compression-level=1",
                            "PNG24:" + path], check=True)
    return made(os.path.join(WORK, "huge-four"), ["huge-%d.png" % i for i in range(1, 5)], make)


# ---- memory ----

def pss_kib(pid, field="Pss"):
    """The process's proportional set size in KiB (/proc/PID/smaps_rollup):
    its own resident pages, and of each page it shares with other processes
    (Chromium's code, mapped by each of its processes, or a library) its
    share; with `field` Pss_File, that of the pages of files mapped alone.
    None once it has ended."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as rollup:
            return int(re.search(r"^%s:\s+(\d+) kB" % field, rollup.read(), re.MULTILINE).group(1))
    except (OSError, AttributeError):
        return None


def runs_workers(pid):
    """Whether the process has a Worker's thread: the page's renderer has
    while it converts, a spare renderer never."""
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/comm" % (pid, task)) as name:
                if name.read().startswith("DedicatedWorker"):
                    return True
    except OSError:
        pass
    return False


class MemorySampler(threading.Thread):
    """Samples the PSS of some processes every `interval` seconds until
    stopped: samples[i] is {pid: KiB} at one moment; `with_workers` the
    processes seen with a Worker's thread."""

    def __init__(self, pids, interval):
        super().__init__(daemon=True)
        self.pids, self.interval = list(pids), interval
        self.samples, self.with_workers = [], set()
        self.stopping = threading.Event()

    def run(self):
        while True:
            sample = {}
            for pid in self.pids:
                kib = pss_kib(pid)
                if kib is not None:
                    sample[pid] = kib
                if pid not in self.with_workers and runs_workers(pid):
                    self.with_workers.add(pid)
            self.samples.append(sample)
            if self.stopping.wait(self.interval):
                return

    def stop(self):
        self.stopping.set()
        self.join()

    def peak(self, pids):
        """The most the processes held together at one moment."""
        return max(sum(sample.get(pid, 0) for pid in pids) for sample in self.samples)


# ---- the tool ----

def run_tool(paths):
    """The tool on copies of the files (its databases go beside them), held
    to the four processors: its time, its peak PSS as sampled and its
    maximum resident set size (KiB), processor seconds (user and system) and
    {stem: pixels' hash}."""
    folder = tempfile.mkdtemp(prefix="tool-", dir=WORK)
    try:
        copies = []
        for path in paths:
            copies.append(os.path.join(folder, os.path.basename(path)))
            os.link(path, copies[-1])
        with tempfile.TemporaryFile() as errors:
            started = time.monotonic()
            # taskset runs the tool in its own process: the one sampled and waited for.
            process = subprocess.Popen(["taskset", "-c", CORES, QUORVEL, "--fit", "--dither", "--"] + copies,
                                       stdout=subprocess.DEVNULL, stderr=errors)
            sampler = MemorySampler([process.pid], TOOL_SAMPLE_SECONDS)
            sampler.start()
            _, status, usage = os.wait4(process.pid, 0)
            seconds = time.monotonic() - started
            process.returncode = os.waitstatus_to_exitcode(status)
            sampler.stop()
            if process.returncode != 0:
                errors.seek(0)
                sys.exit("speed.py: quorvel failed: %s" % errors.read()[-500:].decode(errors="replace"))
        hashes = {}
        for name in os.listdir(folder):
            if name.endswith(".pdb"):
                with open(os.path.join(folder, name), "rb") as database:
                    hashes[name[:-4]] = hashlib.sha1(database.read()[DATABASE_PIXELS_OFFSET:]).hexdigest()
        return {"seconds": seconds, "peak": sampler.peak([process.pid]), "rss_peak": usage.ru_maxrss,
                "processor": usage.ru_utime + usage.ru_stime, "hashes": hashes}
    finally:
        shutil.rmtree(folder)


# ---- the page ----

def chromium_on_the_cores():
    """A starter for Chromium that holds it, and every process it starts, to the four processors."""
    path = os.path.join(WORK, "chromium-on-%s.sh" % CORES.replace(",", "-"))
    with open(path, "w") as out:
        out.write('#!/bin/sh\nexec taskset -c %s /usr/bin/chromium "$@"\n' % CORES)
    os.chmod(path, 0o755)
    return path


def open_page(page, workers=None):
    browser = Browser(binary=chromium_on_the_cores())
    if workers:
        browser.driver.execute_cdp_cmd("Emulation.setHardwareConcurrencyOverride", {"hardwareConcurrency": workers})
    browser.open("file://" + page)
    return browser


def page_processes(browser):
    """This Chromium's renderers and its GPU process, each process id with its
    kind ("renderer", "gpu-process"): the descendants of its chromedriver
    whose command line says so."""
    parents, types = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                # Chromium rewrites its processes' command lines, with spaces between the words.
                arguments = cmdline.read()
        except OSError:
            continue  # ended meanwhile
        kind = re.search(rb"--type=([\w-]+)", arguments)
        # The renderer of Chromium's own user interface is not the page's.
        if kind and b"--top-chrome-webui" not in arguments:
            types[int(entry)] = kind.group(1).decode()
    driver = browser.driver.service.process.pid

    def descends(pid):
        while pid > 1:
            pid = parents.get(pid, 0)
            if pid == driver:
                return True
        return False
    return {pid: kind for pid, kind in types.items() if kind in ("renderer", "gpu-process") and descends(pid)}


def resident_kib(pids, field):
    """The sum of /proc/PID/status's field (VmRSS, VmHWM) over the processes, in KiB."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as status:
                total += int(re.search(r"^%s:\s+(\d+) kB" % field, status.read(), re.MULTILINE).group(1))
        except (OSError, AttributeError):
            pass  # ended since
    return total


def processor_seconds(pids):
    """The user and system time of the processes, their ended threads (the
    Workers) included."""
    ticks = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks / os.sysconf("SC_CLK_TCK")


# The drop's time as the page sees it: from its drop event to the moment
# the page has nothing left to do, its last card drawn (the first change of
# the page's elements after which isIdle() holds). Polled from outside, the
# time would also hold the DevTools protocol's round trips and up to a
# polling interval.
WATCH_THE_DROP = """
  const count = arguments[0];
  window.dropAt = null;
  window.doneAt = null;
  document.addEventListener('drop', () => { dropAt = performance.now(); }, {capture: true, once: true});
  const watch = new MutationObserver(() => {
    if (dropAt === null || !isIdle() || page.cards.length !== count) return;
    doneAt = performance.now();
    watch.disconnect();
  });
  watch.observe(document.body, {attributes: true, childList: true, characterData: true, subtree: true});
"""


def drop_and_measure(page, paths, settle):
    """One drop on a new page: its time as the page sees it (WATCH_THE_DROP)
    and as polled from outside; the PSS (KiB) of the page's processes (its
    renderer, the one that runs its Workers, and the GPU process) before the
    drop, that of their files' pages alone, their peak together during the
    drop and their PSS `settle` seconds after (None without); for comparison
    with earlier figures, each renderer's and the GPU process's peak
    resident set (VmHWM) summed, the spare renderer included; the processor
    seconds of the page's processes during the drop; {stem: pixels' hash}."""
    browser = open_page(page)
    try:
        pids = page_processes(browser)
        before = {pid: pss_kib(pid) or 0 for pid in pids}
        before_files = {pid: pss_kib(pid, "Pss_File") or 0 for pid in pids}
        processor = {pid: processor_seconds([pid]) for pid in pids}
        sampler = MemorySampler(pids, PAGE_SAMPLE_SECONDS)
        sampler.start()
        browser.run(WATCH_THE_DROP, len(paths))
        started = time.monotonic()
        browser.drop(paths)
        wait_until(lambda: browser.run("return window.doneAt !== null"), 900, "the drop")
        polled = time.monotonic() - started
        seconds = browser.run("return (doneAt - dropAt) / 1000")
        sampler.stop()
        renderers = [pid for pid in sampler.with_workers]
        if len(renderers) != 1:
            sys.exit("speed.py: found %d renderers running the page's Workers, not one" % len(renderers))
        gpu = [pid for pid, kind in pids.items() if kind == "gpu-process"]
        ours = renderers + gpu
        processor = sum(processor_seconds([pid]) - processor[pid] for pid in ours)
        rss_peak = resident_kib(pids, "VmHWM")
        after = None
        if settle:
            time.sleep(settle)
            after = sum(pss_kib(pid) or 0 for pid in ours)
        cards = browser.run("return page.cards.map((card) => [card.name, card.database && Array.from(card.database)])")
    finally:
        browser.close()
    failed = [name for name, database in cards if database is None]
    if failed:
        sys.exit("speed.py: the page did not convert %s" % ", ".join(failed))
    hashes = {name: hashlib.sha1(bytes(database[DATABASE_PIXELS_OFFSET:])).hexdigest() for name, database in cards}
    return {"seconds": seconds, "polled": polled, "before": sum(before[pid] for pid in ours),
            "before_files": sum(before_files[pid] for pid in ours),
            "peak": sampler.peak(ours), "after": after, "rss_peak": rss_peak, "processor": processor, "hashes": hashes}


def one_picture(page, native):
    """The 12-megapixel JPEG, ROUNDS drops of it on a page with one Worker,
    each card's stage times; then the native entry on the same file."""
    jpeg = twelve_megapixel_jpeg()
    browser = open_page(page, workers=1)
    try:
        browser.drop([jpeg] * ROUNDS)
        wait_until(lambda: browser.run("return isIdle() && page.cards.length === arguments[0]", ROUNDS),
                   60 + 10 * ROUNDS, "the rounds")
        cards = browser.run("return page.cards.map((card) => [card.times, card.database && Array.from(card.database)])")
        version = browser.driver.capabilities.get("browserVersion", "?")
    finally:
        browser.close()
    if any(database is None for _, database in cards):
        sys.exit("speed.py: the page did not convert %s" % jpeg)
    done = subprocess.run([native, jpeg, str(ROUNDS)], check=True, stdout=subprocess.PIPE, text=True).stdout.split("\n")
    native_times = {line.split()[0]: [float(value) for value in line.split()[1:]] for line in done[:4]}
    page_hashes = {fnv1a(bytes(database[DATABASE_PIXELS_OFFSET:])) for _, database in cards}
    return {"page": [times for times, _ in cards], "native": native_times, "same": page_hashes == {done[4].strip()},
            "version": version}


def fnv1a(data):
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return "%08x" % value


# ---- the report ----

def median(values):
    return statistics.median(values)


def mb(kib):
    return kib * 1024 / 1e6


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: speed.py QUORVEL_HTML PAGE_ENTRY_SPEED")
    page, native = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    keep_off_the_cores()
    os.makedirs(WORK, exist_ok=True)
    os.makedirs(OUT, exist_ok=True)
    figures = []

    one = one_picture(page, native)
    thirty = thirty_photographs()
    # The tool and the page by turns, so that both see the machine alike.
    tool_runs, page_runs = [], []
    for run in range(DROPS):
        tool_runs.append(run_tool(thirty))
        page_runs.append(drop_and_measure(page, thirty, SETTLE_SECONDS if run == 0 else 0))
    huge = huge_pngs()
    tool_huge = run_tool(huge)
    page_huge = drop_and_measure(page, huge, SETTLE_SECONDS)

    # The page must make the tool's databases, or the comparison means nothing.
    if page_runs[0]["hashes"] != tool_runs[0]["hashes"] or page_huge["hashes"] != tool_huge["hashes"]:
        sys.exit("speed.py: the page's databases are not the tool's")

    report = []
    stages = [("the file into the module", "read"), ("decoding", "decode"), ("the original for the card", "original"),
              ("the fit", "fit"), ("the palette mapping (dither) and the database", "map")]
    report += ["%s, a %s dropped %d times on the page with one Worker, in headless Chromium %s: each stage as the"
               " engine times it, and the same entry built natively on the same file (page_entry_speed); medians"
               " over the rounds, the first round apart:" % ("photo-12mp.jpg", "4096 × 3072 JPEG", ROUNDS,
                                                           one["version"]), "",
               "| stage | page, median | page, first round | native, median |", "|---|---:|---:|---:|"]
    native_of = {"decode": "decode", "original": "original", "fit": "fit", "map": "dither"}
    for label, key in stages:
        values = [times.get(key, 0.0) for times in one["page"]]
        native_value = "%.1f ms" % median(one["native"][native_of[key]]) if key in native_of else ""
        report.append("| %s | %.1f ms | %.1f ms | %s |" % (label, median(values), values[0], native_value))
        figures.append(("stage", key, "\t".join("%.3f" % value for value in values)))
    module = median([times.get("decode", 0) + times.get("fit", 0) + times.get("map", 0) for times in one["page"]])
    native_total = median([sum(parts) for parts in zip(*(one["native"][k] for k in ("decode", "fit", "dither")))])
    module_ratio = module / native_total
    report.append("| decoding, fit and mapping, WebAssembly ÷ native | %.2f | | |" % module_ratio)
    report += ["", "Both builds made the same database." if one["same"] else "**The two builds made different databases.**"]

    def of(runs, key):
        return median([run[key] for run in runs])

    for name, runs in (("tool-thirty", tool_runs), ("page-thirty", page_runs), ("tool-huge", [tool_huge]),
                       ("page-huge", [page_huge])):
        for run in runs:
            figures.append((name,) + tuple("%s %s" % (key, run[key]) for key in sorted(run) if key != "hashes"))
    for run in page_runs:
        run["growth"] = run["peak"] - run["before"]
    time_ratio = of(page_runs, "seconds") / of(tool_runs, "seconds")
    peak_ratio = of(page_runs, "peak") / of(tool_runs, "peak")
    growth = page_runs[0]["after"] - page_runs[0]["before"]
    huge_over = page_huge["peak"] - tool_huge["peak"]
    rows = [
        ("thirty photographs: time", "%.2f s", of(tool_runs, "seconds"), of(page_runs, "seconds")),
        ("thirty photographs: processor time (user and system)", "%.2f s", of(tool_runs, "processor"),
         of(page_runs, "processor")),
        ("thirty photographs: peak memory (PSS)", "%.0f MB", mb(of(tool_runs, "peak")), mb(of(page_runs, "peak"))),
        ("thirty photographs: peak memory (PSS) over before the drop", "%.0f MB", mb(of(tool_runs, "peak")),
         mb(of(page_runs, "growth"))),
        ("thirty photographs: peak resident sets summed (each process's peak, the spare renderer's too)", "%.0f MB",
         mb(of(tool_runs, "rss_peak")), mb(of(page_runs, "rss_peak"))),
        ("four 100-megapixel PNGs: time", "%.2f s", tool_huge["seconds"], page_huge["seconds"]),
        ("four 100-megapixel PNGs: peak memory (PSS)", "%.0f MB", mb(tool_huge["peak"]), mb(page_huge["peak"])),
    ]
    report += ["", "Thirty photographs of 2 to 12 megapixels (JPEGs, 211 megapixels in all) in one drop, and four"
               " 100-megapixel PNGs in one drop, `--fit --dither`; the page (four Workers) and the tool both held to"
               " the same four processors, by turns; medians of %d runs each (the 100-megapixel drop once); memory"
               " in MB of 10^6 bytes, the proportional set size (PSS) at its peak as sampled every %g ms (the"
               " tool's every %g ms), the page's that of its renderer and the GPU process together:"
               % (DROPS, PAGE_SAMPLE_SECONDS * 1000, TOOL_SAMPLE_SECONDS * 1000), "",
               "| | the tool | the page | page ÷ tool |", "|---|---:|---:|---:|"]
    for label, unit, tool_figure, page_figure in rows:
        report.append("| %s | %s | %s | %.2f |" % (label, unit % tool_figure, unit % page_figure,
                                                   page_figure / tool_figure))
    report += ["", "The page's time is from its drop event to its last card drawn; polled from outside through the"
               " DevTools protocol it was %.2f s. The page's memory before the drop: %.0f MB, of which %.0f MB the"
               " pages of files mapped (Chromium's code, shared with the machine's other Chromiums); %d s after the"
               " last card, over before the drop: %.0f MB for the thirty photographs, %.0f MB for the four PNGs."
               " Every database of both drops was the tool's."
               % (of(page_runs, "polled"), mb(of(page_runs, "before")), mb(of(page_runs, "before_files")),
                  SETTLE_SECONDS, mb(growth), mb(page_huge["after"] - page_huge["before"]))]

    targets = [
        ("the thirty photographs' drop, the page's time ÷ the tool's on the same four processors", "at most 1.5 ×",
         "%.2f ×" % time_ratio, time_ratio <= 1.5,
         "processor time %.2f ×" % (of(page_runs, "processor") / of(tool_runs, "processor"))),
        ("the thirty photographs' drop, the page's peak memory ÷ the tool's", "at most 2 ×", "%.2f ×" % peak_ratio,
         peak_ratio <= 2, "%.0f MB before the drop" % mb(of(page_runs, "before"))),
        ("the thirty photographs' drop, the page's memory %d s after the last over before the drop" % SETTLE_SECONDS,
         "at most 250 MB", "%.0f MB" % mb(growth), mb(growth) <= 250, ""),
        ("four 100-megapixel PNGs in one drop, the page's peak memory over the tool's", "at most 500 MB",
         "%.0f MB" % mb(huge_over), mb(huge_over) <= 500, ""),
        ("the module's decoding, fit and mapping, WebAssembly ÷ native", "at most 1.5 ×", "%.2f ×" % module_ratio,
         module_ratio <= 1.5, ""),
    ]
    text = "\n".join(report) + "\n"
    sys.stdout.write(text)
    with open(os.path.join(OUT, "report.md"), "w") as out:
        out.write(text)
    with open(os.path.join(OUT, "targets.tsv"), "w") as out:
        for what, target, figure, met, note in targets:
            out.write("%s\t%s\t%s\t%s\t%s\n" % (what, target, figure, "met" if met else "NOT MET", note))
            sys.stdout.write("%s: %s (%s, %s)\n" % (what, figure, target, "met" if met else "NOT MET"))
    with open(os.path.join(OUT, "figures.tsv"), "w") as out:
        for row in figures:
            out.write("\t".join(row) + "\n")
    if not one["same"]:
        sys.exit("speed.py: the page's database is not the native entry's")


if __name__ == "__main__":
    main()
