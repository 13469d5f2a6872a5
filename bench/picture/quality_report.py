"""The dither's quality tables, from quality.sh's figures:

    /usr/bin/python3 quality_report.py [--rounds N] TIMES.tsv RESULTS.tsv REPORT.md TARGETS.tsv

TIMES.tsv: NAME MILLISECONDS a line. RESULTS.tsv: NAME SET METHOD and the
13 figures of quality.sh a line. Writes REPORT.md (Markdown tables) and
TARGETS.tsv (WHAT, TARGET, FIGURE, VERDICT, NOTE a line), as bench/run.sh
takes a part's report. Lower is better for every measure. A ratio on a
picture is Quorvel's figure over another method's on the same picture; a
mean ratio is the mean over the pictures of each picture's ratio; "best" is
the lowest figure of the other methods on that picture.
"""
import argparse
import statistics

# The figures of a line of RESULTS.tsv, in order: key, what it is.
FIGURES = [
    ("s15", "S-CIELAB (the toolbox's matrix) at 15 pixels per degree, mean ΔE*ab"),
    ("s40", "S-CIELAB (the toolbox's matrix) at 40 pixels per degree, mean ΔE*ab"),
    ("p15", "S-CIELAB with the 1997 paper's matrix at 15 pixels per degree, mean ΔE*ab"),
    ("p40", "S-CIELAB with the 1997 paper's matrix at 40 pixels per degree, mean ΔE*ab"),
    ("b1", "butteraugli 3-norm, both pictures enlarged 1 ×"),
    ("b2", "butteraugli 3-norm, both pictures enlarged 2 ×"),
    ("b4", "butteraugli 3-norm, both pictures enlarged 4 ×"),
    ("d15", "blurred CIEDE2000 (σ 0.05°, 0.75 pixels) at 15 pixels per degree, mean ΔE00"),
    ("d40", "blurred CIEDE2000 (σ 0.05°, 2 pixels) at 40 pixels per degree, mean ΔE00"),
    ("offtwo", "off-two: pixels not one of the two palette colours nearest the original's (%)"),
    ("specks", "specks: pixels whose chroma C*ab exceeds the original's by more than 25 (%)"),
    ("ab", "a*b* error per pixel, unblurred, mean √(Δa*² + Δb*²)"),
    ("lightness", "L* error per pixel, unblurred, mean |ΔL*|"),
]
# The measures, in the order the report shows them (the paper's matrix last).
MEASURES = ["s15", "s40", "b1", "b2", "b4", "d15", "d40", "p15", "p40"]
SHORT = {"s15": "S-CIELAB 15", "s40": "S-CIELAB 40", "p15": "S-CIELAB paper 15", "p40": "S-CIELAB paper 40",
         "b1": "butteraugli 1 ×", "b2": "butteraugli 2 ×", "b4": "butteraugli 4 ×",
         "d15": "CIEDE2000 blurred 15", "d40": "CIEDE2000 blurred 40"}
DIAGNOSTICS = ["offtwo", "specks", "ab", "lightness"]

# The methods on the references, their names in the tables.
DITHERS = [
    ("nearest", "nearest colour"),
    ("imagemagick", "ImageMagick Floyd–Steinberg"),
    ("imagemagick-riemersma", "ImageMagick Riemersma"),
    ("netpbm", "netpbm pnmremap -fs"),
    ("ffmpeg-sierra2_4a", "ffmpeg sierra2_4a"),
    ("ffmpeg-floyd_steinberg", "ffmpeg floyd_steinberg"),
    ("ffmpeg-bayer2", "ffmpeg bayer, scale 2"),
    ("pillow", "Pillow Floyd–Steinberg"),
    ("quorvel", "Quorvel --dither"),
]
PEERS = [key for key, _ in DITHERS if key != "quorvel"]
NAME = dict(DITHERS, **{"pipeline-imagemagick": "ImageMagick's whole pipeline", "pipeline-quorvel": "Quorvel's whole pipeline"})
SETS = ["tuned", "held-out", "held-out-2"]

# The targets for Quorvel against ImageMagick's Floyd-Steinberg:
# measure -> (mean at most, no picture above or None).
TARGETS = {"s15": (0.60, 0.80), "s40": (0.45, None), "b1": (0.80, 0.92), "b2": (0.80, 0.92), "b4": (0.80, 0.92),
           "d15": (0.90, None), "d40": (0.55, None)}
TIME_LIMIT_MS = 100


def read(times_path, results_path):
    times = {}
    with open(times_path) as f:
        for line in f:
            name, ms = line.split()
            times[name] = float(ms)
    figures, group, order = {}, {}, []
    with open(results_path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            name, set_name, method = fields[:3]
            values = [float(v) for v in fields[3:]]
            if len(values) != len(FIGURES):
                raise SystemExit(f"quality_report: {name} {method} has {len(values)} figures, not {len(FIGURES)}")
            if name not in group:
                order.append(name)
                group[name] = set_name
            figures[name, method] = dict(zip([key for key, _ in FIGURES], values))
    return times, figures, group, order


def cell(value, digits=3):
    return f"{value:.{digits}f}"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


class Report:
    def __init__(self, times, figures, group, order, rounds):
        self.times, self.figures, self.group, self.order, self.rounds = times, figures, group, order, rounds
        self.sets = [s for s in SETS if any(group[n] == s for n in order)]
        self.targets = []  # (what, target, figure, verdict, note)

    def value(self, name, method, measure):
        return self.figures[name, method][measure]

    def pictures(self, set_name=None):
        return [n for n in self.order if set_name is None or self.group[n] == set_name]

    def best_peer(self, name, measure, peers=PEERS):
        return min(peers, key=lambda p: self.value(name, p, measure))

    def ratio(self, name, method, other, measure):
        return self.value(name, method, measure) / self.value(name, other, measure)

    def ratio_to_best(self, name, measure, method="quorvel", peers=PEERS):
        return self.value(name, method, measure) / self.value(name, self.best_peer(name, measure, peers), measure)

    def groups(self):
        """(label, pictures) for each set that has pictures, then all of them."""
        out = [(f"{s} ({len(self.pictures(s))})", self.pictures(s)) for s in self.sets]
        out.append((f"all ({len(self.order)})", self.order))
        return out

    # --- The dither on the references.
    def measure_table(self, measure):
        header = ["picture", "set"] + [NAME[m] for m, _ in DITHERS] + ["Q / IM (×)", "Q / best (×)", "best other"]
        rows = []
        for name in self.order:
            row = [name, self.group[name]] + [cell(self.value(name, m, measure)) for m, _ in DITHERS]
            best = self.best_peer(name, measure)
            row += [cell(self.ratio(name, "quorvel", "imagemagick", measure)), cell(self.ratio_to_best(name, measure)), NAME[best]]
            rows.append(row)
        for label, names in self.groups():
            row = [f"**mean, {label}**", ""]
            row += [cell(statistics.mean(self.value(n, m, measure) for n in names)) for m, _ in DITHERS]
            row += [cell(statistics.mean(self.ratio(n, "quorvel", "imagemagick", measure) for n in names)),
                    cell(statistics.mean(self.ratio_to_best(n, measure) for n in names)), ""]
            rows.append(row)
            worst_im = max(names, key=lambda n: self.ratio(n, "quorvel", "imagemagick", measure))
            worst_best = max(names, key=lambda n: self.ratio_to_best(n, measure))
            rows.append([f"**worst, {label}**", ""] + [""] * len(DITHERS) +
                        [f"{cell(self.ratio(worst_im, 'quorvel', 'imagemagick', measure))} ({worst_im})",
                         f"{cell(self.ratio_to_best(worst_best, measure))} ({worst_best})", ""])
        return table(header, rows)

    def overview(self):
        """Each method's mean ratio to ImageMagick's Floyd-Steinberg by every measure."""
        parts = []
        for label, names in self.groups():
            header = ["method"] + [SHORT[m] for m in MEASURES]
            rows = []
            for method, title in DITHERS:
                rows.append([title] + [cell(statistics.mean(self.ratio(n, method, "imagemagick", m) for n in names))
                                       for m in MEASURES])
            rows.append(["Quorvel / best other, mean"] +
                        [cell(statistics.mean(self.ratio_to_best(n, m) for n in names)) for m in MEASURES])
            rows.append(["Quorvel / best other, worst"] +
                        [cell(max(self.ratio_to_best(n, m) for n in names)) for m in MEASURES])
            rows.append(["pictures where Quorvel is lowest"] +
                        [f"{sum(self.ratio_to_best(n, m) < 1 for n in names)} of {len(names)}" for m in MEASURES])
            parts.append(f"Each method's mean ratio to ImageMagick Floyd–Steinberg (×) on the references, pictures {label}:\n\n"
                         + table(header, rows))
        return "\n\n".join(parts)

    def confetti(self):
        parts = []
        for label, names in self.groups():
            header = ["method", "off-two (%)", "specks (%)", "a*b* error per pixel", "L* error per pixel"]
            rows = [[title] + [cell(statistics.mean(self.value(n, method, d) for n in names), 2) for d in DIAGNOSTICS]
                    for method, title in DITHERS]
            parts.append(f"The confetti counts, mean over the pictures {label} (diagnostics, not targets; "
                         "unblurred, each pixel against the original pixel):\n\n" + table(header, rows))
        return "\n\n".join(parts)

    def confetti_per_picture(self):
        header = ["picture", "set"] + [f"{what}, {who}" for what in ("off-two (%)", "specks (%)") for who in ("IM FS", "Quorvel")]
        header += ["a*b* error, IM FS", "a*b* error, Quorvel", "L* error, IM FS", "L* error, Quorvel"]
        rows = []
        for name in self.order:
            row = [name, self.group[name]]
            for d in DIAGNOSTICS:
                row += [cell(self.value(name, "imagemagick", d), 2), cell(self.value(name, "quorvel", d), 2)]
            rows.append(row)
        return "The confetti counts on each picture, ImageMagick Floyd–Steinberg and Quorvel:\n\n" + table(header, rows)

    # --- The whole pipeline against ImageMagick's.
    def pipeline_tables(self):
        header = ["picture", "set"] + [SHORT[m] for m in MEASURES]
        figures, ratios = [], []
        for name in self.order:
            figures.append([name, self.group[name]] + [
                f"{cell(self.value(name, 'pipeline-imagemagick', m))} / {cell(self.value(name, 'pipeline-quorvel', m))}"
                for m in MEASURES])
            ratios.append([name, self.group[name]] + [
                cell(self.ratio(name, "pipeline-quorvel", "pipeline-imagemagick", m)) for m in MEASURES])
        for label, names in self.groups():
            figures.append([f"**mean, {label}**", ""] + [
                f"{cell(statistics.mean(self.value(n, 'pipeline-imagemagick', m) for n in names))} / "
                f"{cell(statistics.mean(self.value(n, 'pipeline-quorvel', m) for n in names))}" for m in MEASURES])
            ratios.append([f"**mean, {label}**", ""] + [
                cell(statistics.mean(self.ratio(n, "pipeline-quorvel", "pipeline-imagemagick", m) for n in names)) for m in MEASURES])
            ratios.append([f"**worst, {label}**", ""] + [
                cell(max(self.ratio(n, "pipeline-quorvel", "pipeline-imagemagick", m) for n in names)) for m in MEASURES])
        return ("The whole pipeline, `quorvel --fit=crop --dither --preview FILE` against ImageMagick's whole pipeline "
                "(`convert FILE [-profile sRGB.icc] -resize 160x160^ -gravity center -extent 160x160 -dither FloydSteinberg "
                "-remap palm.ppm`), both against the same references: ImageMagick's figure / Quorvel's:\n\n"
                + table(header, figures)
                + "\n\nThe whole pipeline: Quorvel's figure over ImageMagick's pipeline's (×):\n\n" + table(header, ratios))

    def pipeline_confetti(self):
        header = ["pipeline", "off-two (%)", "specks (%)", "a*b* error per pixel", "L* error per pixel"]
        rows = [[title] + [cell(statistics.mean(self.value(n, method, d) for n in self.order), 2) for d in DIAGNOSTICS]
                for method, title in (("pipeline-imagemagick", "ImageMagick"), ("pipeline-quorvel", "Quorvel"))]
        return f"The whole pipeline's confetti counts, mean over all {len(self.order)} pictures:\n\n" + table(header, rows)

    # --- Targets.
    def set_note(self, values_of):
        return ", ".join(f"{s} {statistics.mean(values_of(self.pictures(s))):.3f}" for s in self.sets)

    def add_target(self, what, target, figure, met, note=""):
        self.targets.append((what, target, figure, "met" if met else "NOT MET", note))

    def check_targets(self, subject, method, other):
        names, count = self.order, len(self.order)
        for measure in MEASURES:
            if measure not in TARGETS:
                continue
            mean_bound, worst_bound = TARGETS[measure]
            ratios = {n: self.ratio(n, method, other, measure) for n in names}
            mean = statistics.mean(ratios.values())
            self.add_target(f"{subject}, {SHORT[measure]}, mean over {count} pictures, × {NAME[other]}",
                            f"at most {mean_bound:.2f} ×", f"{mean:.3f} ×", mean <= mean_bound,
                            self.set_note(lambda ns: [ratios[n] for n in ns]))
            if worst_bound is not None:
                worst = max(names, key=lambda n: ratios[n])
                above = [n for n in names if ratios[n] > worst_bound]
                self.add_target(f"{subject}, {SHORT[measure]}, each picture, × {NAME[other]}",
                                f"none above {worst_bound:.2f} ×", f"worst {ratios[worst]:.3f} × ({worst})",
                                not above, f"{len(above)} of {count} above" + (f": {' '.join(above)}" if above else ""))

    def targets_text(self):
        self.check_targets("the dither", "quorvel", "imagemagick")
        # Below every other dither on every picture, by the blurred CIEDE2000 at 15.
        lowest = [n for n in self.order if self.ratio_to_best(n, "d15") < 1]
        others = [n for n in self.order if n not in lowest]
        self.add_target(f"the dither, {SHORT['d15']}, below every other dither on each picture",
                        f"on all {len(self.order)}", f"on {len(lowest)} of {len(self.order)}", not others,
                        f"not on: {' '.join(others)}" if others else "")
        middle = statistics.median(self.times[n] for n in self.order)
        self.add_target(f"the dither alone, one core, median over {len(self.order)} pictures of each one's median of {self.rounds} runs",
                        f"at most {TIME_LIMIT_MS} ms", f"{middle:.1f} ms", middle <= TIME_LIMIT_MS, "the aim: 60 ms")
        self.check_targets("the whole pipeline", "pipeline-quorvel", "pipeline-imagemagick")
        rows = [list(t) for t in self.targets]
        return "Every target of the dither, with this run's figure:\n\n" + table(["what", "target", "this run", "verdict", "note"], rows)

    def times_table(self):
        header = ["picture", "set", "the dither alone (ms)"]
        rows = [[n, self.group[n], f"{self.times[n]:.1f}"] for n in self.order]
        return (f"The dither's time on each reference, one core, the median of {self.rounds} runs, "
                "without reading or writing files:\n\n" + table(header, rows))

    def markdown(self):
        parts = ["The dither on the 160 × 160 references, every method on the palette's entries 0–229. Lower is better "
                 "for every figure. Q / IM: Quorvel's figure over ImageMagick Floyd–Steinberg's on the same picture; "
                 "Q / best: over the lowest of the other eight methods on that picture (named). Means of ratios are "
                 "the means of each picture's ratio. Sets: tuned (the dither may be tuned on them), held-out and "
                 "held-out-2 (never tuned on)."]
        parts.append(self.overview())
        for measure in MEASURES:
            parts.append(f"{dict(FIGURES)[measure]}, on the references:\n\n" + self.measure_table(measure))
        parts.append(self.confetti())
        parts.append(self.confetti_per_picture())
        parts.append(self.times_table())
        parts.append(self.pipeline_tables())
        parts.append(self.pipeline_confetti())
        parts.append(self.targets_text())
        return "\n\n".join(parts) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("times")
    parser.add_argument("results")
    parser.add_argument("report")
    parser.add_argument("targets")
    args = parser.parse_args()
    report = Report(*read(args.times, args.results), args.rounds)
    text = report.markdown()
    with open(args.report, "w") as f:
        f.write(text)
    with open(args.targets, "w") as f:
        for target in report.targets:
            f.write("\t".join(target) + "\n")


main()
