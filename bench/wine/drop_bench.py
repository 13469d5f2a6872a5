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
line differs between them.

Environment: ROUNDS (default 3); QUORVEL_EXE to time another build.
"""

import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
import bitmaps  # noqa: E402
from quorvel_wine import BUILD, QUORVEL, Quorvel, wine_command, windows_path  # noqa: E402

FLOOR = os.path.join(BUILD, "io_floor_win.exe")
SIZES = (100, 1000)
FOLDERS = (
    ("short paths", "p"),
    ("long paths", os.path.join("Palm pictures from the summer holiday in Kyoto and Nara",
                                "scanned and reduced to 256 colours for the handheld")),
)
DONE_MARK = "○ ".encode("cp932")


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


def time_drop(paths):
    quorvel = Quorvel()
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


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    wine = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, text=True).stdout.strip()
    return "%s, %d CPUs, %s, %s" % (model, os.cpu_count(), platform.platform(terse=True), wine)


def main():
    rounds = int(os.environ.get("ROUNDS", "3"))
    # A short name of its own keeps the short paths' lines within the window.
    scratch = tempfile.mkdtemp(prefix="qb.")
    try:
        folders = make_inputs(scratch)
        times = {}  # (label, files, side) -> seconds per round
        for round_number in range(rounds):
            for label, folder in folders.items():
                for files in SIZES:
                    paths = [os.path.join(folder, "f%04d.bmp" % i) for i in range(files)]
                    sides = [("drop", lambda: time_drop(paths)), ("floor", lambda: time_floor(paths, scratch))]
                    if round_number % 2:
                        sides.reverse()
                    for side, run in sides:
                        times.setdefault((label, files, side), []).append(run())
            print("round %d of %d done" % (round_number + 1, rounds), file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(scratch)

    per_file = {key: statistics.median(values) / key[1] for key, values in times.items()}
    print("Quorvel.exe under Wine, one drop of N valid files: XdndDrop to XdndFinished, against the Win32 I/O floor")
    print("(the same file work in one process of our own), medians of %d rounds. %s" % (rounds, os.path.basename(QUORVEL)))
    print("Machine: %s" % machine())
    print()
    print("| paths       | files | drop per file | floor per file | x floor |")
    print("|-------------|------:|--------------:|---------------:|--------:|")
    for label, _ in FOLDERS:
        for files in SIZES:
            drop, floor = per_file[(label, files, "drop")], per_file[(label, files, "floor")]
            print("| %-11s | %5d | %10.2f ms | %11.3f ms | %7.1f |" % (label, files, drop * 1e3, floor * 1e3, drop / floor))
    print()
    small, large = SIZES
    for label, _ in FOLDERS:
        growth = per_file[(label, large, "drop")] / per_file[(label, small, "drop")]
        print("%s: time per file at %d files is %.2f x that at %d files (1.00 x is linear)" % (label, large, growth, small))
    print("Target: at most 1.5 x the floor per file for 1,000 files, and linear in the number of files.")


if __name__ == "__main__":
    main()
