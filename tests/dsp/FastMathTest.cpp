// The gain computer's inline log2 and exp2 against the library, in double precision, and the
// filter tuning's fused multiply-add against std::fmaf.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "dsp/DeessCore.h"
#include "dsp/FastMath.h"

namespace quessa {
namespace {

TEST(FastMath, Log2OfNormalNumbersIsWithinTwoUnitsOfFloat) {
    double worst = 0.0;
    // Every binade of the normal range, 4001 points each, and the exact powers of two.
    for (int e = -126; e < 128; ++e) {
        for (int i = 0; i <= 4000; ++i) {
            const float x = std::ldexp(1.0f + static_cast<float>(i) / 4000.0f, e);
            if (!std::isfinite(x)) {
                continue;
            }
            const double exact = std::log2(static_cast<double>(x));
            const double err = std::fabs(log2Normal(x) - exact);
            // Two units in the last place of the result, or of 0.5 near log2 = 0.
            const double unit = std::ldexp(1.0, std::ilogb(std::max(std::fabs(exact), 0.5)) - 23);
            worst = std::max(worst, err / unit);
        }
        ASSERT_EQ(log2Normal(std::ldexp(1.0f, e)), static_cast<float>(e));
    }
    EXPECT_LE(worst, 2.0);
    EXPECT_EQ(log2Normal(std::numeric_limits<float>::infinity()), 128.0f);
}

TEST(FastMath, Exp2IsWithinTwoUnitsOfFloat) {
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i) {
        const float y = static_cast<float>(i) * 0.0001f; // -20 .. 20
        const double exact = std::exp2(static_cast<double>(y));
        const double unit = std::ldexp(1.0, std::ilogb(exact) - 23);
        worst = std::max(worst, std::fabs(exp2Bounded(y) - exact) / unit);
    }
    EXPECT_LE(worst, 2.0);
    EXPECT_EQ(exp2Bounded(0.0f), 1.0f);
    EXPECT_EQ(exp2Bounded(-2.0f), 0.25f);
}

// The gain target through the inline functions against 10^(GR(20 log10 m - T) / -40) with
// the library, for levels from the knee to 40 dB above a -60, -24 and 0 dB threshold.
TEST(FastMath, GainCurveMatchesTheLibraryFormula) {
    for (float threshold : {-60.0f, -24.0f, 0.0f}) {
        for (int i = -300; i <= 4000; ++i) {
            const float levelDb = threshold + static_cast<float>(i) * 0.01f;
            const float m = std::pow(10.0f, levelDb * 0.05f);
            const float grFast = softKneeReduction(6.0205999f * log2Normal(m) - threshold, 24.0f);
            const float grLib = softKneeReduction(20.0f * std::log10(m) - threshold, 24.0f);
            ASSERT_NEAR(grFast, grLib, 2e-5f) << levelDb;
            const float aFast = exp2Bounded(grFast * -0.08304820f);
            const double aLib = std::pow(10.0, grLib * -0.025);
            ASSERT_NEAR(aFast, aLib, 1e-6) << levelDb;
        }
    }
}

uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// fusedMulAdd gives std::fmaf's bits. The hard cases are the sums that round, in double, to a
// value exactly halfway between two floats while the exact sum lies just beside it: rounding
// twice would then go the wrong way (ties to even) without the correction.
TEST(FastMath, FusedMulAddRoundsOnceLikeTheLibrary) {
    struct Case {
        const char* what;
        float a, b, c;
    };
    const float p15 = std::ldexp(1.0f, -15);
    const Case hard[] = {
        // (1 + 2^-15) * 2^-24 (1 - 2^-15) = 2^-24 - 2^-54: 1 + 2^-23 + 2^-24 - 2^-54, just
        // below the halfway point; rounding twice would give the even 1 + 2^-22.
        {"just below halfway, odd neighbour", 1.0f + p15, std::ldexp(1.0f - p15, -24),
         1.0f + std::ldexp(1.0f, -23)},
        // 812825 * 1321 = 2^30 + 1: 1 + 2^-24 + 2^-54, just above halfway; rounding twice
        // would give 1.
        {"just above halfway, even neighbour", std::ldexp(812825.0f, -27), std::ldexp(1321.0f, -27),
         1.0f},
        {"negative, just above halfway", -std::ldexp(812825.0f, -27), std::ldexp(1321.0f, -27),
         -1.0f},
        {"exact halfway stays a tie", std::ldexp(1.0f, -12), std::ldexp(1.0f, -12), 1.0f},
        {"the tuning's shape", 0.25f, 0.25f + 1.4142135f, 1.0f},
        {"zero product", 0.0f, 3.0f, 1.0f},
    };
    for (const Case& c : hard) {
        EXPECT_EQ(bitsOf(fusedMulAdd(c.a, c.b, c.c)), bitsOf(std::fmaf(c.a, c.b, c.c))) << c.what;
    }
    // The filter tuning's range: g = tan(...) >= 0 from tiny to large, damping 1/12 .. 4.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> exponent(-20.0f, 8.0f);
    std::uniform_real_distribution<float> damping(0.08f, 4.0f);
    for (int i = 0; i < 400000; ++i) {
        const float g = std::exp2(exponent(rng));
        const float k = damping(rng);
        ASSERT_EQ(bitsOf(fusedMulAdd(g, g + k, 1.0f)), bitsOf(std::fmaf(g, g + k, 1.0f)))
            << g << " " << k;
    }
}

} // namespace
} // namespace quessa
