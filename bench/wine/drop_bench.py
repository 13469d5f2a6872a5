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

Environment: ROUNDS (default 3); SIZES, the drops' sizes (default 100,1000);
QUORVEL_EXE to time another build.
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
SIZES = tuple(int(n) for n in os.environ.get("SIZES", "100,1000").split(","))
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


# Wine's default prefix draws windows with its "Light" theme, and the pane's
# scroll bar is redrawn twice for every line added; the second look, with the
# theme off, shows how much of the time that drawing takes.
LOOKS = (("theme", "1"), ("no theme", "0"))
THEME_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager"


def set_theme(active):
    subprocess.run(wine_command("reg", "add", THEME_KEY, "/v", "ThemeActive", "/t", "REG_SZ", "/d", active, "/f"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)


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
    finally:
        shutil.rmtree(scratch)

    per_file = {key: statistics.median(values) / key[2] for key, values in times.items()}
    print("Quorvel.exe under Wine, one drop of N valid files: XdndDrop to XdndFinished, against the Win32 I/O floor")
    print("(the same file work in one process of our own), medians of %d rounds. %s" % (rounds, QUORVEL))
    print("Machine: %s" % machine())
    print()
    print("| look     | paths       | files | drop per file | floor per file | x floor |")
    print("|----------|-------------|------:|--------------:|---------------:|--------:|")
    for look, _ in LOOKS:
        for label, _ in FOLDERS:
            for files in SIZES:
                drop, floor = per_file[(look, label, files, "drop")], per_file[(look, label, files, "floor")]
                print("| %-8s | %-11s | %5d | %10.2f ms | %11.3f ms | %7.1f |"
                      % (look, label, files, drop * 1e3, floor * 1e3, drop / floor))
    print()
    small, large = SIZES[0], SIZES[-1]
    for look, _ in LOOKS:
        for label, _ in FOLDERS:
            growth = per_file[(look, label, large, "drop")] / per_file[(look, label, small, "drop")]
            print("%s, %s: the time per file for %d files is %.2f x that for %d (1.00 x is linear)"
                  % (look, label, large, growth, small))
    # No target: nearly all of a drop's time is Wine's EDIT control
    # redrawing its scroll bar at each insertion, which the pane makes one
    # text at a time, and laying out lines that wrap.
    fit = per_file[("theme", "short paths", large, "drop")] / per_file[("theme", "short paths", large, "floor")]
    print("For %d files whose lines fit the window (with Wine's default look): %.1f x the floor per file (a figure, "
          "no target)" % (large, fit))


if __name__ == "__main__":
    main()
