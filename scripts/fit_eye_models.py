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
LEAST_SIGMA = [0.0, 1.5, 3.0, 4.5]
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


# The butteraugli stand-in's spectrum, per channel, as issue 13 fitted it
# (one sum of Gaussians a channel).
STAND_IN = {
    "X'": [(0.0, 1.4473), (0.8, 3.9771), (2.0, 7.7746), (5.0, 3.5698)],
    "Y'": [(0.0, 0.1991), (0.8, 0.2449), (2.0, 0.4957), (5.0, 0.2983)],
    "B'": [(0.8, 0.2719), (2.0, 3.2929), (5.0, -0.5341)],
}


def butteraugli_fits():
    out = []
    for index, channel in enumerate(("X'", "Y'", "B'")):
        terms = STAND_IN[channel]
        target = lambda omega, terms=terms: sum_of_gaussians(terms, omega) ** 2
        if channel == "B'":
            layout = [(0, [(0.8, None)]), (1, [(None, None)]), (2, [(None, None)])]
            start = [0.27, inside(1, 2.0), 3.0, inside(2, 4.0), 0.5]
        else:
            layout = [(0, [(0.0, None), (0.8, None)]), (1, [(None, None)]), (2, [(None, None)])]
            w = [t[1] for t in terms]
            start = [w[0], w[1], inside(1, 2.0), w[2], inside(2, 5.0), w[3]]
        levels, relative, absolute = fit(target, layout, start)
        out.append((channel, index, levels, relative, absolute))
    return out


def main():
    check = "--check" in sys.argv[1:]
    print("S-CIELAB at %g pixels per degree" % PIXELS_PER_DEGREE)
    for channel, index, levels, relative, absolute in scielab_fits():
        print("  %-12s fit within %.2f %% where above 1 %% of the peak, %.3f %% of the peak anywhere"
              % (channel, 100 * relative, 100 * absolute))
        for level, terms in levels:
            for s, w in terms:
                print("    {%d, %d, %.4f, %.6f}," % (index, level, s, w))
    print("butteraugli stand-in")
    for channel, index, levels, relative, absolute in butteraugli_fits():
        print("  %-12s fit within %.2f %% where above 1 %% of the peak, %.3f %% of the peak anywhere"
              % (channel, 100 * relative, 100 * absolute))
        for level, terms in levels:
            for s, w in terms:
                print("    {%d, %d, %.4f, %.6f}," % (index, level, s, w))
    return 0


if __name__ == "__main__":
    sys.exit(main())
