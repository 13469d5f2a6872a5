"""The quality benchmark's report (bench/picture/quality_report.py) on two
made-up pictures whose ratios and verdicts are worked out by hand:

    /usr/bin/python3 quality_report_test.py PATH/TO/quality_report.py
"""
import os
import subprocess
import sys
import tempfile

MEASURES = ["s15", "s40", "p15", "p40", "b1", "b2", "b4", "d15", "d40", "offtwo", "specks", "ab", "lightness"]
METHODS = ["nearest", "imagemagick", "imagemagick-riemersma", "netpbm", "ffmpeg-sierra2_4a", "ffmpeg-floyd_steinberg",
           "ffmpeg-bayer2", "pillow", "quorvel", "pipeline-imagemagick", "pipeline-quorvel"]

# Every figure is 1 but these: (picture, method, measure) -> figure.
# A: Quorvel 0.5 of ImageMagick by S-CIELAB 15, Pillow the best other
# (0.8), so Q / best 0.625; lowest of all by the blurred CIEDE2000 at 15.
# B: Quorvel 0.9 of ImageMagick (above the 0.80 bound), ffmpeg's sierra2_4a
# 0.6 (Q / best 1.5); Pillow lower than Quorvel by the blurred CIEDE2000.
# S-CIELAB 40: 0.4 on both, within its bound. The pipeline: Quorvel 0.5 of
# ImageMagick by S-CIELAB 15 on both.
SPECIAL = {
    ("A", "quorvel", "s15"): 0.5, ("A", "pillow", "s15"): 0.8,
    ("B", "quorvel", "s15"): 0.9, ("B", "ffmpeg-sierra2_4a", "s15"): 0.6,
    ("A", "quorvel", "s40"): 0.4, ("B", "quorvel", "s40"): 0.4,
    ("A", "quorvel", "d15"): 0.7, ("B", "quorvel", "d15"): 0.8, ("B", "pillow", "d15"): 0.75,
    ("A", "pipeline-quorvel", "s15"): 0.5, ("B", "pipeline-quorvel", "s15"): 0.5,
}
PICTURES = [("A", "tuned", 90.0), ("B", "held-out-2", 120.0)]

# (the start of a target's WHAT, its FIGURE, its VERDICT)
EXPECTED_TARGETS = [
    ("the dither, S-CIELAB 15, mean over 2 pictures", "0.700 ×", "NOT MET"),
    ("the dither, S-CIELAB 15, each picture", "worst 0.900 × (B)", "NOT MET"),
    ("the dither, S-CIELAB 40, mean over 2 pictures", "0.400 ×", "met"),
    ("the dither, butteraugli 1 ×, mean over 2 pictures", "1.000 ×", "NOT MET"),
    ("the dither, CIEDE2000 blurred 15, mean over 2 pictures", "0.750 ×", "met"),
    ("the dither, CIEDE2000 blurred 15, below every other dither", "on 1 of 2", "NOT MET"),
    ("the dither alone, one core", "105.0 ms", "NOT MET"),
    ("the whole pipeline, S-CIELAB 15, mean over 2 pictures", "0.500 ×", "met"),
    ("the whole pipeline, S-CIELAB 15, each picture", "worst 0.500 × (A)", "met"),
]
# Rows of the S-CIELAB 15 table, as cells after the nine methods' figures.
EXPECTED_ROWS = [
    ("| A | tuned |", "| 0.500 | 0.625 | Pillow Floyd–Steinberg |"),
    ("| B | held-out-2 |", "| 0.900 | 1.500 | ffmpeg sierra2_4a |"),
    ("| **worst, all (2)** |", "| 0.900 (B) | 1.500 (B) |  |"),
]


def main():
    script = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        times, results = os.path.join(folder, "times.tsv"), os.path.join(folder, "results.tsv")
        report, targets = os.path.join(folder, "report.md"), os.path.join(folder, "targets.tsv")
        with open(times, "w") as f:
            f.writelines(f"{name}\t{ms}\n" for name, _, ms in PICTURES)
        with open(results, "w") as f:
            for name, group, _ in PICTURES:
                for method in METHODS:
                    figures = [str(SPECIAL.get((name, method, m), 1.0)) for m in MEASURES]
                    f.write("\t".join([name, group, method] + figures) + "\n")
        subprocess.run([sys.executable, script, "--rounds", "3", times, results, report, targets], check=True)
        with open(targets) as f:
            lines = [line.rstrip("\n").split("\t") for line in f]
        with open(report) as f:
            markdown = f.read().splitlines()
    for what, figure, verdict in EXPECTED_TARGETS:
        found = [line for line in lines if line[0].startswith(what)]
        if len(found) != 1 or found[0][2] != figure or found[0][3] != verdict:
            failures.append(f"target {what!r}: expected {figure} {verdict}, got {found}")
    scielab_15 = markdown[markdown.index(next(l for l in markdown if l.startswith("S-CIELAB (the toolbox's matrix) at 15"))):]
    for start, end in EXPECTED_ROWS:
        row = next((l for l in scielab_15 if l.startswith(start)), "")
        if not row.endswith(end):
            failures.append(f"row {start!r}: expected it to end {end!r}, got {row!r}")
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(EXPECTED_TARGETS) + len(EXPECTED_ROWS) - len(failures)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


main()
