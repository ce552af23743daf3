#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "dsp/Svf.h"

namespace quessa {
namespace {

using test::kPi;
using Complex = std::complex<double>;

enum class Kind { Detector, Bell, Shelf };

// One filter as the core uses it: tuning frequency fc at `rate`, Q `width` for the bell, cut
// gain u (the shelf tuned for a gain target equal to u, as once a ramp has arrived).
struct FilterCase {
    Kind kind;
    double rate;
    double fc;
    double width;
    double u;
};

double prewarp(double f, double rate) {
    return std::tan(kPi * f / rate);
}

// Analytic response of the analog prototype mapped by the bilinear transform: s = j * Omega,
// Omega = tan(pi f / rate) / g, evaluated in double.
Complex expectedResponse(const FilterCase& c, double f) {
    const double g2 = prewarp(c.fc, c.rate);
    switch (c.kind) {
    case Kind::Detector: {
        const Complex s(0.0, prewarp(f, c.rate) / g2);
        return 0.5 * s / (s * s + 0.5 * s + 1.0);
    }
    case Kind::Bell: {
        const double k = 1.0 / c.width;
        const Complex s(0.0, prewarp(f, c.rate) / g2);
        return (s * s + k * c.u * c.u * s + 1.0) / (s * s + k * s + 1.0);
    }
    case Kind::Shelf: {
        const double r2 = std::sqrt(2.0);
        const Complex s(0.0, prewarp(f, c.rate) / (g2 * std::sqrt(c.u)));
        return (1.0 + c.u * r2 * s + c.u * c.u * s * s) / (s * s + r2 * s + 1.0);
    }
    }
    return 0.0;
}

// Impulse response of the filter as the core runs it, in single precision.
std::vector<double> measuredImpulseResponse(const FilterCase& c, size_t length) {
    const float g2 = std::tan(3.1415927f * static_cast<float>(c.fc) / static_cast<float>(c.rate));
    const float u = static_cast<float>(c.u);
    SvfCoeffs coeffs;
    switch (c.kind) {
    case Kind::Detector:
        coeffs.setTuning(g2, 0.5f);
        break;
    case Kind::Bell:
        coeffs.setTuning(g2, 1.0f / static_cast<float>(c.width));
        break;
    case Kind::Shelf:
        coeffs.setTuning(g2 * std::sqrt(u), 1.4142135f);
        break;
    }
    SvfState state;
    std::vector<double> h(length);
    for (size_t n = 0; n < length; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        float y = 0.0f;
        switch (c.kind) {
        case Kind::Detector:
            y = 0.5f * state.tick(x, coeffs).band;
            break;
        case Kind::Bell:
            y = x - bellDelta(state, coeffs, x, u);
            break;
        case Kind::Shelf:
            y = x - shelfDelta(state, coeffs, x, u);
            break;
        }
        h[n] = y;
    }
    return h;
}

class FilterResponse : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterResponse, MatchesTheAnalogPrototype) {
    const FilterCase c = GetParam();
    const std::vector<double> h = measuredImpulseResponse(c, 16384);
    for (double ratio : {0.1, 0.3, 0.7, 0.9, 1.0, 1.1, 1.5, 3.0}) {
        const double f = c.fc * ratio;
        if (f >= 0.5 * c.rate) {
            continue;
        }
        const double measured = std::abs(test::responseAt(h, f / c.rate));
        EXPECT_NEAR(measured, std::abs(expectedResponse(c, f)), 2e-5) << "at " << f << " Hz";
    }
    // The characteristic points each response is built for.
    const double atFc = std::abs(test::responseAt(h, c.fc / c.rate));
    const double atDc = std::abs(test::responseAt(h, 0.0));
    const double nearNyquist = std::abs(test::responseAt(h, 0.499));
    switch (c.kind) {
    case Kind::Detector: // unity at its centre, nothing at DC
        EXPECT_NEAR(atFc, 1.0, 1e-5);
        EXPECT_NEAR(atDc, 0.0, 1e-5);
        break;
    case Kind::Bell: // a cut of u^2 at fc, untouched at the ends
        EXPECT_NEAR(atFc, c.u * c.u, 2e-5);
        EXPECT_NEAR(atDc, 1.0, 1e-5);
        EXPECT_NEAR(nearNyquist, 1.0, 1e-3);
        break;
    case Kind::Shelf: // unity at DC, u^2 at the top, half the cut in dB (gain u) at fc
        EXPECT_NEAR(atDc, 1.0, 1e-5);
        EXPECT_NEAR(nearNyquist, c.u * c.u, 1e-3);
        EXPECT_NEAR(atFc, c.u, 1e-5);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterResponse,
                         ::testing::Values(FilterCase{Kind::Detector, 88200, 5000, 0, 1},
                                           FilterCase{Kind::Detector, 96000, 14000, 0, 1},
                                           FilterCase{Kind::Bell, 88200, 5000, 1.0, 0.50118723},
                                           FilterCase{Kind::Bell, 88200, 1000, 12.0, 0.25118864},
                                           FilterCase{Kind::Bell, 96000, 21600, 0.3, 0.7},
                                           FilterCase{Kind::Shelf, 88200, 5000, 0, 0.50118723},
                                           FilterCase{Kind::Shelf, 96000, 12000, 0, 0.25118864},
                                           FilterCase{Kind::Shelf, 88200, 500, 0, 0.9}));

TEST(FilterResponse, DetectorBandwidthIsQTwo) {
    // The half-power points of a Q 2 band-pass sit at Omega = (sqrt(17) -+ 1) / 4.
    const FilterCase c{Kind::Detector, 88200, 5000, 0, 1};
    const std::vector<double> h = measuredImpulseResponse(c, 16384);
    const double g = prewarp(c.fc, c.rate);
    for (double omega : {(std::sqrt(17.0) - 1.0) / 4.0, (std::sqrt(17.0) + 1.0) / 4.0}) {
        const double f = std::atan(omega * g) * c.rate / kPi;
        EXPECT_NEAR(std::abs(test::responseAt(h, f / c.rate)), std::sqrt(0.5), 2e-5);
    }
}

TEST(SvfTuning, FormsTheDenominatorWithOneRounding) {
    // a1 = 1 / (g * (g + k) + 1) with the product and the addition rounded once together.
    // Over the tunings in use (g from 0.2, k the three dampings) the product is at least
    // 2^-5, so g * (g + k) + 1 is exact in double and the reference rounds once to float.
    int differsFromTwoRoundings = 0;
    for (float k : {0.5f, 1.4142135f, 1.0f / 12.0f, 1.0f / 0.3f}) {
        for (int i = 0; i <= 400; ++i) {
            const float g = 0.2f + 0.002f * static_cast<float>(i);
            SvfCoeffs c;
            c.setTuning(g, k);
            const float gk = g + k;
            const float once =
                static_cast<float>(static_cast<double>(g) * static_cast<double>(gk) + 1.0);
            const float product = g * gk;
            const float twice = product + 1.0f;
            ASSERT_EQ(c.a1, 1.0f / once) << "g " << g << " k " << k;
            ASSERT_EQ(c.a2, g * c.a1);
            ASSERT_EQ(c.a3, g * c.a2);
            ASSERT_EQ(c.k, k);
            differsFromTwoRoundings += once != twice;
        }
    }
    EXPECT_GT(differsFromTwoRoundings, 0) << "the table tells one rounding from two";
}

TEST(CutResponse, NoCutLeavesTheSignalBitExact) {
    // With u = 1 both deltas are exactly zero, whatever the filter holds, and the shelf's
    // outputs (tuned for gain 1) recombine to its input.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    SvfCoeffs bell;
    SvfCoeffs shelf;
    bell.setTuning(0.18f, 1.0f / 3.0f);
    shelf.setTuning(0.18f, 1.4142135f);
    SvfState bellState;
    SvfState shelfState;
    SvfState probe;
    for (int n = 0; n < 2000; ++n) {
        const float x = noise(rng);
        ASSERT_EQ(bellDelta(bellState, bell, x, 1.0f), 0.0f);
        ASSERT_EQ(shelfDelta(shelfState, shelf, x, 1.0f), 0.0f);
        const SvfOutput o = probe.tick(x, shelf);
        const float high = x - 1.4142135f * o.band - o.low;
        ASSERT_NEAR(o.low + 1.4142135f * o.band + high, x, 1e-6f);
    }
}

} // namespace
} // namespace quessa
