#!/usr/bin/python3
"""The demonstration `make run` gives where there is no display: Quorvel.exe
on a virtual screen, one drop of the sample bitmaps, the log it shows printed
in UTF-8, a screenshot of the window. Run by scripts/run.sh inside
tests/wine/with-wine.sh --display."""

import glob
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
import bitmaps  # noqa: E402
from quorvel_wine import Quorvel  # noqa: E402

DEMO = os.path.join(ROOT, "build", "demo")
SCREENSHOT = os.path.join(DEMO, "quorvel-demo.png")


def demo_inputs():
    """Copies of the sample bitmaps (so the repository's own stay as they
    are), or a few made here where the samples are missing; and one file that
    is not a bitmap, to show a failure line."""
    shutil.rmtree(DEMO, ignore_errors=True)
    os.makedirs(DEMO)
    samples = sorted(glob.glob(os.path.join(ROOT, "examples", "*.bmp")))
    if samples:
        for sample in samples:
            shutil.copy(sample, DEMO)
    else:
        print("examples/*.bmp not found; dropping bitmaps made for the demonstration")
        for seed in range(3):
            bitmaps.write(os.path.join(DEMO, "sample%d.bmp" % (seed + 1)), bitmaps.bitmap(seed=seed))
    bitmaps.write(os.path.join(DEMO, "notes.txt"), b"not a bitmap\n")
    if os.geteuid() == 0:
        subprocess.run(["chown", "-R", "nobody:nogroup", DEMO], check=True)
    names = [os.path.basename(path) for path in samples] or ["sample1.bmp", "sample2.bmp", "sample3.bmp"]
    return [os.path.join(DEMO, name) for name in names + ["notes.txt"]]


def compared_with_example(name):
    """Whether the database is the one examples/ holds for the same bitmap."""
    example = os.path.join(ROOT, "examples", name)
    if not os.path.exists(example):
        return ""
    with open(example, "rb") as kept, open(os.path.join(DEMO, name), "rb") as written:
        same = kept.read() == written.read()
    return ", the same as examples/%s" % name if same else ", DIFFERENT from examples/%s" % name


def main():
    paths = demo_inputs()
    print("Dropping on Quorvel: %s" % ", ".join(os.path.basename(path) for path in paths))
    quorvel = Quorvel()
    try:
        quorvel.resize(640, 300)  # room for the whole lines
        quorvel.drop(paths)
        print("\nQuorvel's log pane:\n")
        print(quorvel.text().decode("cp932").replace("\r\n", "\n"), end="")
        quorvel.screenshot(SCREENSHOT)
        quorvel.probe("exit")
        code = quorvel.wait_for_exit()
    finally:
        quorvel.close()
    print("\nWritten beside the inputs in %s:" % DEMO)
    for name in sorted(os.listdir(DEMO)):
        if name.endswith(".pdb"):
            print("  %s (%d bytes)%s" % (name, os.path.getsize(os.path.join(DEMO, name)), compared_with_example(name)))
    print("Screenshot of the window: %s" % SCREENSHOT)
    print("Quorvel ended through File > Exit with exit code %d." % code)
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
