// exp, log, pow and sin of our own, for the fitting and the dither. The C
// libraries of the command-line tool (glibc) and of the page in the browser
// (emscripten's musl) differ now and then in the last bit of these, and glibc
// itself takes another path on processors with fused multiply-add. These are
// made of additions, multiplications and divisions alone, which IEEE 754
// rounds alike everywhere, so that every build on every machine computes the
// same floats and so the same pictures. Each is within a few units in the last
// place of double precision, so a float made from one is the correctly
// rounded float all but a few times in a hundred million.
#pragma once

double PortableExp(double x);

// x > 0.
double PortableLog(double x);

// base > 0, or 0 with exponent > 0.
double PortablePow(double base, double exponent);

// |x| up to a few thousand.
double PortableSin(double x);
