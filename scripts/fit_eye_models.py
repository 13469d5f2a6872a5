#!/usr/bin/python3
"""Fits the dither's eye-model filters (picture/eye_models.h) and checks them.

    /usr/bin/python3 scripts/fit_eye_models.py          # prints the tables and the fits' errors
    /usr/bin/python3 scripts/fit_eye_models.py --check  # also fails (status 1) when picture/eye_models.h
                                                        # holds other numbers than this script makes

What is fitted, and why. The dither keeps each filter on nodes every 1, 2, 4
or 8 pixels (a node per sigma or so), and squares each level's filtered error
apart: a model's error is the sum over its levels of (the level's filter *
e)^T W (the same), with no products between levels. So that this is the
model, each channel's filters are chosen level by level so that the sum of
their power spectra is the power spectrum of the model's own filter:

    sum over levels l of |sum over the level's Gaussians k of w_k g(sigma_k)|^2
        = the model's |H(omega)|^2,         g(sigma) = exp(-sigma^2 omega^2 / 2).

(Every filter of the dither is a Gaussian convolved with the square pixel,
so the square's own spectrum is a factor of both sides and drops out.) For a
model whose own filter is a sum of Gaussians of very different widths (S-
CIELAB's colour channels: a narrow one and one ten times wider), the narrow
Gaussian stays on the pixels' own level as it is, and the product of the two
with the wide one's square goes to a coarse level as one or two Gaussians.

The fit minimises, over the frequencies 0 ... pi sqrt 2 (the diagonal's
Nyquist frequency of the pixel grid), weighted by omega (how many 2-D
frequencies have that radius) plus a little, the error relative to the
model's spectrum (plus 1 % of its peak, so that where the spectrum is next
to nothing the fit need not follow it). It prints, for each channel, the
largest error relative to the spectrum where the spectrum is above 1 % of its
peak, and the largest error relative to the peak anywhere.
"""
import math
import sys

# ---------------------------------------------------------------------------
# Published constants.

PIXELS_PER_DEGREE = 15.0  # a 160 x 160 Palm screen of 0.36 mm pixels at 30 cm

# S-CIELAB, Zhang and Wandell 1996; the toolbox's separableFilters.m: each
# channel's filter is a sum of Gaussians exp(-x^2 / s^2) of unit sum, s the
# spread (degrees) x pixels per degree, so sigma = s / sqrt 2. The 7-degree
# lightness term is left out of the error (eye_models.h says why).
SCIELAB = {
    "lightness": [(0.05, 1.00327), (0.225, 0.114416)],
    "red-green": [(0.0685, 0.616725), (0.826, 0.383275)],
    "blue-yellow": [(0.0920, 0.567885), (0.6451, 0.432115)],
}

# ---------------------------------------------------------------------------
# Spectra.

def g(sigma, omega):
    return math.exp(-0.5 * sigma * sigma * omega * omega)


def sum_of_gaussians(terms, omega):
    return sum(w * g(s, omega) for s, w in terms)


OMEGAS = [math.pi * math.sqrt(2) * i / 400 for i in range(401)]


def scielab_spectrum(channel):
    terms = [(spread * PIXELS_PER_DEGREE / math.sqrt(2), weight) for spread, weight in SCIELAB[channel]]
    return lambda omega: sum_of_gaussians(terms, omega) ** 2, terms


# The least sigma a level's nodes suit (about a node per sigma or closer),
# and the most its tables hold (picture/square_filters.h: eight taps a
# pixel, the filter reaching 2 sigma past the pixel's edge).
SPACING = [1, 2, 4, 8]
LEAST_SIGMA = [0.0, 1.0, 2.0, 4.0]
MOST_SIGMA = [(8 - 2) * s / 2 / 2 - 0.25 for s in SPACING]

def between(level, u):
    t = 1 / (1 + math.exp(-u)) if u > -50 else 0.0
    return LEAST_SIGMA[level] + (MOST_SIGMA[level] - LEAST_SIGMA[level]) * t


def inside(level, sigma):
    """The u that between() takes to sigma, for a first guess."""
    t = (min(max(sigma, LEAST_SIGMA[level] + 1e-3), MOST_SIGMA[level] - 1e-3) - LEAST_SIGMA[level]) / (MOST_SIGMA[level] - LEAST_SIGMA[level])
    return math.log(t / (1 - t))


# ---------------------------------------------------------------------------
# The fit: Levenberg-Marquardt on the free weights and sigmas.

def solve(a, b):
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        if abs(m[c][c]) < 1e-300:
            return None
        for r in range(n):
            if r != c:
                f = m[r][c] / m[c][c]
                for k in range(c, n + 1):
                    m[r][k] -= f * m[c][k]
    return [m[i][n] / m[i][i] for i in range(n)]


def levels_spectrum(levels, omega):
    return sum(sum_of_gaussians(terms, omega) ** 2 for _, terms in levels)


def fit(target, layout, start):
    """layout: [(level, [(sigma or None, weight or None)...])...], None marking
    what is fitted; start: the first guesses of the fitted values, in order."""
    peak = max(target(o) for o in OMEGAS)
    floor = 0.01 * peak
    weights = [o + 0.05 for o in OMEGAS]
    want = [target(o) for o in OMEGAS]

    def build(params):
        # a fitted sigma is kept within what its level's nodes suit: between
        # the least and the most, by the logistic function of u
        it = iter(params)
        return [(level, [(between(level, next(it)) if s is None else s, next(it) if w is None else w)
                         for s, w in terms])
                for level, terms in layout]

    def residuals(params):
        levels = build(params)
        return [math.sqrt(weights[i]) * (levels_spectrum(levels, o) - want[i]) / (want[i] + floor)
                for i, o in enumerate(OMEGAS)]

    params = list(start)
    lam = 1e-3
    r = residuals(params)
    cost = sum(v * v for v in r)
    for _ in range(400):
        jac = []
        for j in range(len(params)):
            h = 1e-7 * max(1.0, abs(params[j]))
            p2 = params[:]
            p2[j] += h
            r2 = residuals(p2)
            jac.append([(r2[i] - r[i]) / h for i in range(len(r))])
        n = len(params)
        jtj = [[sum(jac[a][i] * jac[b][i] for i in range(len(r))) for b in range(n)] for a in range(n)]
        jtr = [sum(jac[a][i] * r[i] for i in range(len(r))) for a in range(n)]
        improved = False
        while lam < 1e12:
            a = [[jtj[i][k] + (lam * jtj[i][i] if i == k else 0) for k in range(n)] for i in range(n)]
            step = solve(a, [-v for v in jtr])
            if step is None:
                lam *= 10
                continue
            trial = [params[i] + step[i] for i in range(n)]
            r2 = residuals(trial)
            c2 = sum(v * v for v in r2)
            if c2 < cost:
                params, r, cost = trial, r2, c2
                lam = max(lam / 10, 1e-12)
                improved = True
                break
            lam *= 10
        if not improved or cost < 1e-18:
            break
    levels = build(params)
    for level, terms in levels:
        for sigma, _ in terms:
            assert LEAST_SIGMA[level] <= sigma <= MOST_SIGMA[level], (level, sigma)
    relative = max(abs(levels_spectrum(levels, o) / target(o) - 1) for o in OMEGAS if target(o) > floor)
    absolute = max(abs(levels_spectrum(levels, o) - target(o)) / peak for o in OMEGAS)
    return levels, relative, absolute


# ---------------------------------------------------------------------------
# The models.

def scielab_fits():
    out = []
    for channel, index in (("lightness", 0), ("red-green", 1), ("blue-yellow", 2)):
        target, terms = scielab_spectrum(channel)
        (narrow, wn), (wide, ww) = terms
        if channel == "lightness":
            layout = [(0, [(narrow, wn)]), (1, [(None, None)])]
            start = [inside(1, wide * 0.75), math.sqrt(2 * wn * ww)]
        else:
            # the wide part's level: the coarsest whose nodes suit it
            level = 3 if wide * 0.7 >= LEAST_SIGMA[3] else 2
            layout = [(0, [(narrow, wn)]), (level, [(None, None), (None, None)])]
            start = [inside(level, 0.7 * wide), math.sqrt(2 * wn * ww), inside(level, wide), ww * 0.5]
        levels, relative, absolute = fit(target, layout, start)
        out.append((channel, index, levels, relative, absolute))
    return out


# ---------------------------------------------------------------------------
# butteraugli (libjxl, lib/jxl/butteraugli/butteraugli.cc, as libjxl's git holds
# it; the benchmark measures with Debian's libjxl-devtools 0.7, not compared),
# made quadratic for small differences where the picture is flat.
#
# butteraugli splits each opsin channel into bands by Gaussian blurs of
# 7.156, 3.225 and 1.564 pixels of the picture it is given (SeparateLFAndMF,
# SeparateMFAndHF, SeparateHFAndUHF): LF = g7 x, MF = g3 (x - LF),
# HF = g1.56 (x - LF - MF), UHF = the rest. Blue keeps LF and MF only. Each
# band's difference is weighed by L2 weights (wmul) and by "Malta" line
# kernels (sums along 16 short lines through each pixel, squared); then the
# AC bands are scaled by MaskY and LF by MaskDcY of the picture's masking,
# here 0 (a flat area, where the 3-norm finds its worst errors). Left out,
# being no part of a quadratic form: the ranges removed or amplified around
# zero, the clamps, X suppressed by Y, the half-open (asymmetric) terms, the
# masks' own difference, Y's share of LF blue, and the half-resolution pass
# added at the end.
SIGMA_LF, SIGMA_HF, SIGMA_UHF = 7.15593339443, 3.22489901262, 1.56416327805
WMUL = [400.0, 1.50815703118, 0, 2150.0, 10.6195433239, 16.2176043152, 29.2353797994, 0.844626970982, 0.703646627719]
LF_VALS = [33.832837186260, 14.458268100570, 49.87984651440]  # XybLowFreqToVals
MUL_Y_HF, MUL_Y_UHF = 2.155, 2.69313763794                    # SeparateHFAndUHF
HF_ASYMMETRY = 1.0                                               # ButteraugliParams' default
L2_ASYMMETRIC_SHARE = 0.8                                        # L2DiffAsymmetric's primary term
# Malta: (weight, norm1, kernel); w_pre = mulli sqrt(0.5 w) / (2 len + 1), len 3.75
MALTA = {  # (band, channel): (w, kernel)
    ("UHF", "Y"): (1.10039032555 * HF_ASYMMETRY, "HF"), ("UHF", "X"): (173.5 * HF_ASYMMETRY, "HF"),
    ("HF", "Y"): (18.7237414387 * math.sqrt(HF_ASYMMETRY), "LF"), ("HF", "X"): (6923.99476109 * math.sqrt(HF_ASYMMETRY), "LF"),
    ("MF", "Y"): (37.0819870399, "LF"), ("MF", "X"): (8246.75321353, "LF"),
}
MULLI = {"HF": 0.39905817637, "LF": 0.611612573796}
MALTA_LEN = 3.75
# MaltaUnit's lines, as (dx, dy) offsets of their taps (the HF kernel's list
# holds four of its lines twice, as the source does).
MALTA_LF_LINES = [
    [(-4, 0), (-2, 0), (0, 0), (2, 0), (4, 0)], [(0, -4), (0, -2), (0, 0), (0, 2), (0, 4)],
    [(-3, -3), (-2, -2), (0, 0), (2, 2), (3, 3)], [(3, -3), (2, -2), (0, 0), (-2, 2), (-3, 3)],
    [(1, -4), (1, -2), (0, 0), (-1, 2), (-1, 4)], [(-1, -4), (-1, -2), (0, 0), (1, 2), (1, 4)],
    [(-4, -1), (-2, -1), (0, 0), (2, 1), (4, 1)], [(-4, 1), (-2, 1), (0, 0), (2, -1), (4, -1)],
    [(-2, -3), (-1, -2), (0, 0), (1, 2), (2, 3)], [(2, -3), (1, -2), (0, 0), (-1, 2), (-2, 3)],
    [(-3, -2), (-2, -1), (0, 0), (2, 1), (3, 2)], [(3, -2), (2, -1), (0, 0), (-2, 1), (-3, 2)],
    [(-4, 2), (-2, 1), (0, 0), (2, -1), (4, -2)], [(-4, -2), (-2, -1), (0, 0), (2, 1), (4, 2)],
    [(-2, -4), (-1, -2), (0, 0), (1, 2), (2, 4)], [(2, -4), (1, -2), (0, 0), (-1, 2), (-2, 4)],
]
MALTA_HF_LINES = [
    [(x, 0) for x in range(-4, 5)], [(0, y) for y in range(-4, 5)],
    [(t, t) for t in range(-3, 4)], [(-t, t) for t in range(-3, 4)],
    [(1, -4), (1, -3), (1, -2), (0, -1), (0, 0), (0, 1), (-1, 2), (-1, 3), (-1, 4)],
    [(-1, -4), (-1, -3), (-1, -2), (0, -1), (0, 0), (0, 1), (1, 2), (1, 3), (1, 4)],
    [(-4, -1), (-3, -1), (-2, -1), (-1, 0), (0, 0), (1, 0), (2, 1), (3, 1), (4, 1)],
    [(-4, 1), (-3, 1), (-2, 1), (-1, 0), (0, 0), (1, 0), (2, -1), (3, -1), (4, -1)],
    [(-2, -3), (-1, -2), (-1, -1), (0, 0), (1, 1), (1, 2), (2, 3)],
    [(2, -3), (1, -2), (1, -1), (0, 0), (-1, 1), (-1, 2), (-2, 3)],
    [(-3, -2), (-2, -1), (-1, -1), (0, 0), (1, 1), (2, 1), (3, 2)],
    [(3, -2), (2, -1), (1, -1), (0, 0), (-1, 1), (-2, 1), (-3, 2)],
    [(-4, 1), (-3, 1), (-2, 1), (-1, 0), (0, 0), (1, 0), (2, -1), (3, -1), (4, -1)],
    [(-4, -1), (-3, -1), (-2, -1), (-1, 0), (0, 0), (1, 0), (2, 1), (3, 1), (4, 1)],
    [(-1, -4), (-1, -3), (-1, -2), (0, -1), (0, 0), (0, 1), (1, 2), (1, 3), (1, 4)],
    [(1, -4), (1, -3), (1, -2), (0, -1), (0, 0), (0, 1), (-1, 2), (-1, 3), (-1, 4)],
]
GLOBAL_SCALE = 1.0 / (17.83 * 0.79079917404)


def mask_y(delta):
    c = 2.5485944793 / (0.451936922203 * delta + 0.829591754942)
    return (GLOBAL_SCALE * (1 + c)) ** 2


def mask_dc_y(delta):
    c = 0.505054525019 / (3.87449418804 * delta + 0.20025578522)
    return (GLOBAL_SCALE * (1 + c)) ** 2


def malta_gain(lines, omega, scale, angles=24):
    """Sum over the lines of |sum of the taps' phases|^2 for a wave of
    frequency omega (radians per pixel here), the taps `scale` of our pixels
    apart, averaged over the wave's direction."""
    total = 0.0
    for k in range(angles):
        theta = math.pi * (k + 0.5) / angles
        cx, cy = omega * math.cos(theta) * scale, omega * math.sin(theta) * scale
        for line in lines:
            re = sum(math.cos(cx * dx + cy * dy) for dx, dy in line)
            im = sum(math.sin(cx * dx + cy * dy) for dx, dy in line)
            total += re * re + im * im
    return total / angles


# The sizes butteraugli_main is given the picture at (enlarged 1, 2, 4 times
# by pixel replication), each one of the measures, weighed alike.
SIZES = (1, 2, 4)


def butteraugli_spectrum(channel, omega):
    """The small-signal butteraugli of one channel ("X", "Y" or "B"), summed
    over the sizes, per unit of the channel's difference at frequency omega
    (radians per pixel of our picture)."""
    c = "XYB".index(channel)
    total = 0.0
    for f in SIZES:
        lf = g(SIGMA_LF / f, omega)
        mf = (1 - lf) * g(SIGMA_HF / f, omega)
        hf = (1 - lf) * (1 - g(SIGMA_HF / f, omega)) * g(SIGMA_UHF / f, omega)
        uhf = (1 - lf) * (1 - g(SIGMA_HF / f, omega)) * (1 - g(SIGMA_UHF / f, omega))
        y_scale = {"HF": MUL_Y_HF ** 2, "UHF": MUL_Y_UHF ** 2} if channel == "Y" else {"HF": 1.0, "UHF": 1.0}

        def malta(band):
            if (band, channel) not in MALTA:
                return 0.0
            w, kernel = MALTA[(band, channel)]
            pre = MULLI[kernel] * math.sqrt(0.5 * w) / (2 * MALTA_LEN + 1)
            return pre * pre * malta_gain(MALTA_LF_LINES if kernel == "LF" else MALTA_HF_LINES, omega, 1.0 / f)

        ac = (WMUL[3 + c] + malta("MF")) * mf * mf
        if channel != "B":
            ac += (L2_ASYMMETRIC_SHARE * WMUL[c] + malta("HF")) * y_scale["HF"] * hf * hf
            ac += malta("UHF") * y_scale["UHF"] * uhf * uhf
        dc = WMUL[6 + c] * LF_VALS[c] ** 2 * lf * lf
        total += mask_y(0) * ac + mask_dc_y(0) * dc
    return total


def single_gaussians_start(target, levels):
    """First guesses for one Gaussian on each of `levels`: sigmas from a grid
    within each level's range, weights by least squares on the spectrum
    (each level's square, w^2 g(sigma)^2, is linear in w^2), the best
    combination with every w^2 positive."""
    peak = max(target(o) for o in OMEGAS)
    rows = [(math.sqrt(o + 0.05) / (target(o) + 0.01 * peak), target(o)) for o in OMEGAS]
    grids = [[LEAST_SIGMA[l] + (MOST_SIGMA[l] - LEAST_SIGMA[l]) * (k + 0.5) / 6 for k in range(6)] for l in levels]
    best = None

    def combos(k):
        if k == len(grids):
            yield []
            return
        for sigma in grids[k]:
            for rest in combos(k + 1):
                yield [sigma] + rest

    for sigmas in combos(0):
        basis = [[g(sg, o) ** 2 for o in OMEGAS] for sg in sigmas]
        n = len(sigmas)
        a = [[sum((rows[i][0] ** 2) * basis[p][i] * basis[q][i] for i in range(len(OMEGAS))) for q in range(n)] for p in range(n)]
        b = [sum((rows[i][0] ** 2) * basis[p][i] * rows[i][1] for i in range(len(OMEGAS))) for p in range(n)]
        c = solve(a, b)
        if c is None or min(c) <= 0:
            continue
        cost = sum((rows[i][0] * (sum(c[p] * basis[p][i] for p in range(n)) - rows[i][1])) ** 2 for i in range(len(OMEGAS)))
        if best is None or cost < best[0]:
            best = (cost, sigmas, c)
    _, sigmas, c = best
    start = []
    for level, sigma, w2 in zip(levels, sigmas, c):
        start += [inside(level, sigma), math.sqrt(w2)]
    return start


def butteraugli_fits():
    out = []
    for index, channel in enumerate("XYB"):
        table = {o: butteraugli_spectrum(channel, o) for o in OMEGAS}
        target = lambda omega, table=table: table[omega]
        levels = [0, 1, 2, 3]
        start = single_gaussians_start(target, levels)
        layout = [(l, [(None, None)]) for l in levels]
        levels_fit, relative, absolute = fit(target, layout, start)
        if relative > 0.02:
            # the square pixel alone beside the finest Gaussian, for the
            # highest frequencies, and a second Gaussian on the coarsest
            # level, for the narrowest lowest band
            layout = ([(0, [(0.0, None), (None, None)])] + [(l, [(None, None)]) for l in levels[1:-1]] +
                      [(3, [(None, None), (None, None)])])
            for wide in (6.0, 8.0, 10.0):
                trial = fit(target, layout, [0.1 * start[1]] + start + [inside(3, wide), 0.3 * start[-1]])
                if trial[1] < relative:
                    levels_fit, relative, absolute = trial
        out.append((channel + "'", index, levels_fit, relative, absolute))
    return out


def table_text(name, fits):
    """The C++ table picture/eye_models.h holds, as this script writes it."""
    entries = ["{%d, %d, %.4f, %.6f}" % (index, level, sigma, weight)
               for _, index, levels, _, _ in fits for level, terms in levels for sigma, weight in terms]
    lines, line = [], "   "
    for entry in entries:
        if len(line) + len(entry) + 2 > 120:
            lines.append(line.rstrip())
            line = "   "
        line += " " + entry + ","
    lines.append(line.rstrip())
    return "constexpr Component %s[] = {\n%s\n};" % (name, "\n".join(lines))


def main():
    check = "--check" in sys.argv[1:]
    failed = False
    header = open(__file__.rsplit("/scripts/", 1)[0] + "/picture/eye_models.h").read() if check else ""
    for title, name, fits in (("S-CIELAB at %g pixels per degree" % PIXELS_PER_DEGREE, "kScielabComponents", scielab_fits()),
                              ("butteraugli, sizes 1, 2, 4 alike", "kButteraugliComponents", butteraugli_fits())):
        print(title)
        for channel, _, _, relative, absolute in fits:
            print("  %-12s within %.2f %% of the spectrum where it is above 1 %% of its peak, %.3f %% of the peak anywhere"
                  % (channel, 100 * relative, 100 * absolute))
        text = table_text(name, fits)
        print(text)
        if check and text not in header:
            print("FAILED: picture/eye_models.h does not hold this table")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
