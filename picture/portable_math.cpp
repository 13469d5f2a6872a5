#include "portable_math.h"

#include <cstdint>
#include <cstring>

namespace {

// ln 2 and pi / 2 in parts whose first ones have their last bits zero, so
// that k times them is exact for the k these functions meet: the reduced
// argument x - k c keeps its precision.
const double kLn2High = 0x1.62e42feep-1;
const double kLn2Low = 0x1.a39ef35793c76p-33;
const double kHalfPiHigh = 0x1.921fb544p+0;
const double kHalfPiMiddle = 0x1.0b4611a6p-34;
const double kHalfPiLow = 0x1.3198a2e037073p-69;
const double kOneOverLn2 = 1.4426950408889634;
const double kTwoOverPi = 0.63661977236758134;

// 2^k for k within the normal exponents.
double PowerOfTwo(int k)
{
    uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double RoundToInteger(double x) { return static_cast<double>(static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5)); }

// e^r for |r| <= ln 2 / 2: its Taylor series to r^13, whose next term is
// below a unit in the last place.
double ExpNearZero(double r)
{
    double sum = 1.0 / 6227020800.0;  // 1/13!
    const double kFactorials[] = {479001600.0, 39916800.0, 3628800.0, 362880.0, 40320.0, 5040.0,
                                  720.0,       120.0,      24.0,      6.0,      2.0,     1.0,    1.0};
    for (double factorial : kFactorials) sum = sum * r + 1.0 / factorial;
    return sum;
}

// sin r and cos r for |r| <= pi / 4: their Taylor series to r^19 and r^18.
double SinNearZero(double r)
{
    double z = r * r;
    double sum = -1.0 / 121645100408832000.0;  // -1/19!
    const double kTerms[] = {1.0 / 355687428096000.0, -1.0 / 1307674368000.0, 1.0 / 6227020800.0,
                             -1.0 / 39916800.0,       1.0 / 362880.0,         -1.0 / 5040.0,
                             1.0 / 120.0,             -1.0 / 6.0};
    for (double term : kTerms) sum = sum * z + term;
    return r + r * z * sum;
}

double CosNearZero(double r)
{
    double z = r * r;
    double sum = -1.0 / 6402373705728000.0;  // -1/18!
    const double kTerms[] = {1.0 / 20922789888000.0, -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0,
                             1.0 / 40320.0,          -1.0 / 720.0,         1.0 / 24.0,        -1.0 / 2.0};
    for (double term : kTerms) sum = sum * z + term;
    return 1.0 + z * sum;
}

}  // namespace

double PortableExp(double x)
{
    if (x > 709.0) return PowerOfTwo(1023) * 2.0;  // beyond a double: infinity
    if (x < -745.2) return 0.0;
    double k = RoundToInteger(x * kOneOverLn2);
    double r = (x - k * kLn2High) - k * kLn2Low;
    double value = ExpNearZero(r);
    int exponent = static_cast<int>(k);
    // Results below the normal range are scaled in two steps, the last one
    // rounding to the subnormal.
    if (exponent < -1021) return value * PowerOfTwo(exponent + 54) * PowerOfTwo(-54);
    return value * PowerOfTwo(exponent);
}

double PortableLog(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int exponent = 0;
    if (bits >> 52 == 0) {  // subnormal: made normal first
        x *= PowerOfTwo(54);
        std::memcpy(&bits, &x, sizeof bits);
        exponent = -54;
    }
    // x = 2^e m with m in [sqrt(1/2), sqrt(2)), and log x = e ln 2 + log m.
    exponent += static_cast<int>(bits >> 52) - 1023;
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double m;
    std::memcpy(&m, &bits, sizeof m);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++exponent;
    }
    // log(1 + f) = 2 atanh(s) with s = f / (2 + f): f - f^2/2 + s (f^2/2 + R),
    // R = 2 s^2/3 + 2 s^4/5 + ... (|s| < 0.172, ten terms).
    double f = m - 1.0;
    double s = f / (2.0 + f);
    double z = s * s;
    double series = 2.0 / 21.0;
    for (int n = 9; n >= 1; --n) series = series * z + 2.0 / (2 * n + 1);
    double r = z * series;
    double halfSquare = 0.5 * f * f;
    double e = exponent;
    return e * kLn2High + ((f - halfSquare) + (s * (halfSquare + r) + e * kLn2Low));
}

double PortablePow(double base, double exponent)
{
    if (base == 0.0) return 0.0;
    return PortableExp(exponent * PortableLog(base));
}

double PortableSin(double x)
{
    double k = RoundToInteger(x * kTwoOverPi);
    double r = ((x - k * kHalfPiHigh) - k * kHalfPiMiddle) - k * kHalfPiLow;
    switch (static_cast<int64_t>(k) & 3) {
    case 0: return SinNearZero(r);
    case 1: return CosNearZero(r);
    case 2: return -SinNearZero(r);
    default: return -CosNearZero(r);
    }
}
