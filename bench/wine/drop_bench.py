#!/usr/bin/python3
"""How long Quorvel.exe under Wine takes for one drop of many files, against
the floor: a Win32 program of our own (io_floor_win.exe) that does only the
same file work under Wine (open, read, close, create, write 25,704 bytes,
close, per file). Run by bench/wine/run.sh inside with-wine.sh --display.

A drop is timed from XdndDrop to XdndFinished, which Wine sends once the
program's WM_DROPFILES handler has returned; each drop goes to a freshly
started Quorvel, so its pane holds only the intro text before. The floor
times its own loop, so neither side pays for starting a process. Both run in
the same round on the same files, in alternating order; the table gives
medians over the rounds.

Two kinds of folder: short paths, whose log lines fit the window's width, and
long ones, whose lines wrap as a user's deep folders' do; the pane's cost per
line differs between them. The target is for the short ones only.

Each is measured with Wine's default look and again with its theme off.

A start of Quorvel is waited for up to START_SECONDS and tried START_TRIES
times: on a fresh prefix and a busy machine Wine can take more than half a
minute to show the window.

Writes its table as Markdown into BENCH_OUT/report.md (build/bench/parts/wine
when run alone) and every drop's time into BENCH_OUT/drops.tsv. Environment:
ROUNDS (default 3); SIZES, the drops' sizes (default 100,1000); QUORVEL_EXE
to time another build.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
import bitmaps  # noqa: E402
import quorvel_wine  # noqa: E402
from quorvel_wine import BUILD, QUORVEL, Quorvel, WineFailure, wait_until, wine_command, windows_path  # noqa: E402

FLOOR = os.path.join(BUILD, "io_floor_win.exe")
SIZES = tuple(int(n) for n in os.environ.get("SIZES", "100,1000").split(","))
FOLDERS = (
    ("short paths", "p"),
    ("long paths", os.path.join("Palm pictures from the summer holiday in Kyoto and Nara",
                                "scanned and reduced to 256 colours for the handheld")),
)
DONE_MARK = "○ ".encode("cp932")
OUT = os.environ.get("BENCH_OUT") or os.path.join(ROOT, "build", "bench", "parts", "wine")
START_SECONDS = 120
START_TRIES = 3


def make_inputs(scratch):
    """1,000 valid bitmaps with random palettes in each folder."""
    folders = {}
    for label, relative in FOLDERS:
        folder = os.path.join(scratch, relative)
        os.makedirs(folder)
        for i in range(max(SIZES)):
            bitmaps.write(os.path.join(folder, "f%04d.bmp" % i), bitmaps.bitmap(seed=i))
        folders[label] = folder
    if os.geteuid() == 0:
        subprocess.run(["chown", "-R", "nobody:nogroup", scratch], check=True)
    return folders


def start_quorvel():
    for attempt in range(1, START_TRIES + 1):
        try:
            return Quorvel(timeout=START_SECONDS)
        except WineFailure as failure:
            if attempt == START_TRIES:
                raise
            print("drop_bench: %s; starting Quorvel again (try %d of %d)" % (failure, attempt + 1, START_TRIES),
                  file=sys.stderr, flush=True)
            # The start given up on was ended; its window must be gone first.
            wait_until(lambda: not quorvel_wine.visible_quorvel_windows(), 60, "the window of the start given up on to close")


def time_drop(paths):
    quorvel = start_quorvel()
    try:
        seconds = quorvel.drop(paths, timeout=900)
        converted = quorvel.text().count(DONE_MARK)
        if converted != len(paths):
            sys.exit("drop_bench: %d of %d files converted; not timing a failing run" % (converted, len(paths)))
    finally:
        quorvel.close()
    return seconds


def time_floor(paths, scratch):
    listing = os.path.join(scratch, "paths.txt")
    with open(listing, "wb") as out:
        out.write(b"".join(windows_path(path).encode("cp932") + b"\r\n" for path in paths))
    done = subprocess.run(wine_command(FLOOR, windows_path(listing)), stdout=subprocess.PIPE, timeout=300, check=True)
    count, _, microseconds, _ = done.stdout.decode().split()
    if int(count) != len(paths):
        sys.exit("drop_bench: the floor read %s of %d paths" % (count, len(paths)))
    return int(microseconds) / 1e6


def wine_version():
    return subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, text=True).stdout.strip()


# Wine's default prefix draws windows with its "Light" theme, and the pane's
# scroll bar is redrawn twice for every line added; the second look, with the
# theme off, shows how much of the time that drawing takes.
LOOKS = (("theme", "1"), ("no theme", "0"))
THEME_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager"


def set_theme(active):
    subprocess.run(wine_command("reg", "add", THEME_KEY, "/v", "ThemeActive", "/t", "REG_SZ", "/d", active, "/f"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, check=True)


def measure(folders, scratch, rounds):
    """(look, paths, files, side) -> seconds, one per round."""
    times = {}
    for look, active in LOOKS:
        set_theme(active)
        for round_number in range(rounds):
            for label, folder in folders.items():
                for files in SIZES:
                    paths = [os.path.join(folder, "f%04d.bmp" % i) for i in range(files)]
                    sides = [("drop", lambda: time_drop(paths)), ("floor", lambda: time_floor(paths, scratch))]
                    if round_number % 2:
                        sides.reverse()
                    for side, run in sides:
                        times.setdefault((look, label, files, side), []).append(run())
            print("%s: round %d of %d done" % (look, round_number + 1, rounds), file=sys.stderr, flush=True)
    set_theme("1")
    return times


def main():
    rounds = int(os.environ.get("ROUNDS", "3"))
    # A short name of its own keeps the short paths' lines within the window.
    scratch = tempfile.mkdtemp(prefix="qb.")
    try:
        times = measure(make_inputs(scratch), scratch, rounds)
    except WineFailure as failure:
        sys.exit("drop_bench: %s" % failure)
    finally:
        shutil.rmtree(scratch)

    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "drops.tsv"), "w") as raw:
        for (look, label, files, side), values in sorted(times.items()):
            for round_number, seconds in enumerate(values, 1):
                raw.write("%s\t%s\t%d\t%s\t%d\t%.6f\n" % (look, label, files, side, round_number, seconds))

    per_file = {key: statistics.median(values) / key[2] for key, values in times.items()}
    small, large = SIZES[0], SIZES[-1]
    report = [
        "One drop of N valid files on a freshly started `%s`, from XdndDrop to XdndFinished, against the Win32"
        " I/O floor (the same file work in one process of our own); per file, the medians of %d rounds; %s."
        % (os.path.relpath(QUORVEL, ROOT), rounds, wine_version()),
        "",
        "| look | paths | files | drop, per file | floor, per file | drop × floor | per file, %d files ÷ %d |"
        % (large, small),
        "|---|---|---:|---:|---:|---:|---:|",
    ]
    for look, _ in LOOKS:
        for label, _ in FOLDERS:
            for files in SIZES:
                drop, floor = per_file[(look, label, files, "drop")], per_file[(look, label, files, "floor")]
                growth = ""
                if files == large and large != small:
                    growth = "%.2f" % (drop / per_file[(look, label, small, "drop")])
                report.append("| %s | %s | %d | %.2f ms | %.3f ms | %.1f | %s |"
                              % (look, label, files, drop * 1e3, floor * 1e3, drop / floor, growth))
    # No target: nearly all of a drop's time is Wine's EDIT control
    # redrawing its scroll bar at each insertion, which the pane makes one
    # text at a time, and laying out lines that wrap.
    text = "\n".join(report) + "\n"
    sys.stdout.write(text)
    with open(os.path.join(OUT, "report.md"), "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
