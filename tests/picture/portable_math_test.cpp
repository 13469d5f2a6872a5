// The picture path's own exp, log, pow and sin against the C library's long
// double functions, which carry eleven more bits: each within a few units in
// the last place of a double; the sRGB curve the correctly rounded float, and
// its bytes looked up as the curve gives them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "linear_colour.h"
#include "portable_math.h"

namespace {

// |got - exact| in units in the last place of the double nearest `exact`.
double UnitsInLastPlace(double got, long double exact)
{
    double unit = std::ldexp(1.0, std::ilogb(static_cast<double>(exact)) - 52);
    return static_cast<double>(std::fabs(got - exact) / unit);
}

TEST(PortableMath, EachFunctionIsWithinAFewUnitsInTheLastPlace)
{
    struct Row {
        const char* what;
        double (*function)(double);
        long double (*exact)(long double);
        double from, to;
    } rows[] = {
        {"exp", PortableExp, expl, -700.0, 700.0},
        {"exp near 0", PortableExp, expl, -1e-3, 1e-3},
        {"log", PortableLog, logl, 1e-300, 1e300},
        {"log near 1", PortableLog, logl, 0.5, 2.0},
        {"sin", PortableSin, sinl, -40.0, 40.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int kSteps = 200001;
        bool logarithmic = row.from > 0 && row.to / row.from > 1e6;
        double worst = 0;
        for (int i = 0; i < kSteps; ++i) {
            double t = static_cast<double>(i) / (kSteps - 1);
            double x = logarithmic ? row.from * std::pow(row.to / row.from, t) : row.from + (row.to - row.from) * t;
            long double exact = row.exact(x);
            if (std::fabs(exact) < 1e-300L || std::fabs(exact) < 1e-12L * std::fabs(static_cast<long double>(x)))
                continue;  // a zero of the function, where units in the last place mean nothing
            worst = std::fmax(worst, UnitsInLastPlace(row.function(x), exact));
        }
        EXPECT_LT(worst, 4.0);
    }
    EXPECT_EQ(PortableExp(0.0), 1.0);
    EXPECT_EQ(PortableLog(1.0), 0.0);
    EXPECT_EQ(PortableExp(-800.0), 0.0);
    EXPECT_EQ(PortablePow(0.0, 2.4), 0.0);
}

TEST(PortableMath, TheSrgbCurveIsTheCorrectlyRoundedFloatAtEveryValueOfItsTables)
{
    // The 8-bit and 16-bit sample values and the CMYK ink products, which the
    // linear-light reading tabulates.
    for (int denominator : {255, 65535, 65025}) {
        SCOPED_TRACE(denominator);
        for (int v = 0; v <= denominator; ++v) {
            float encoded = static_cast<float>(static_cast<double>(v) / denominator);
            float exact = encoded <= 0.04045f
                              ? encoded / 12.92f
                              : static_cast<float>(powl(static_cast<long double>((encoded + 0.055f) / 1.055f), 2.4f));
            ASSERT_EQ(LinearFromSrgb(encoded), exact) << v;
        }
    }
}

TEST(SrgbByteTable, GivesTheCurvesByteAtEveryFloatAroundEachStep)
{
    const SrgbByteTable table = MakeSrgbByteTable();
    for (int byte = 0; byte < 256; ++byte) ASSERT_EQ(LookUpSrgbByte(table, LinearFromSrgb(byte / 255.0f)), byte);
    // Where the byte changes, a float at a time, and every float between
    // the steps of a sweep; below 0, above 1 and NaN at the ends.
    uint32_t one;
    const float kOne = 1.0f;
    std::memcpy(&one, &kOne, sizeof one);
    uint32_t previous = 0;
    for (uint32_t bits = 0; bits <= one + 4; bits += 4093) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        ASSERT_EQ(LookUpSrgbByte(table, value), SrgbByteFromLinear(value)) << value;
        if (SrgbByteFromLinear(value) == previous) continue;
        previous = SrgbByteFromLinear(value);
        for (uint32_t near = bits - 4093; near <= bits; ++near) {
            std::memcpy(&value, &near, sizeof value);
            ASSERT_EQ(LookUpSrgbByte(table, value), SrgbByteFromLinear(value)) << value;
        }
    }
    EXPECT_EQ(LookUpSrgbByte(table, -0.25f), 0);
    EXPECT_EQ(LookUpSrgbByte(table, 1.25f), 255);
    EXPECT_EQ(LookUpSrgbByte(table, std::nanf("")), 0);
}

}  // namespace
