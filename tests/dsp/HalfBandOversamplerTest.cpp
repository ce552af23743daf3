/*
 * Tests a 2x half-band interpolator and decimator from the coefficients outward: the taps against
 * a Kaiser window computed in double, the magnitude response from a measured impulse response,
 * then the round trip's gain, delay and reset. The fixture designs one filter for each direction,
 * since each keeps its own history between calls. In the round trips an input frame goes through
 * up, which yields two samples, and both go straight to down, which returns one.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "dsp/HalfBandFilter.h"

namespace quessa {
namespace {

using test::kPi;

class HalfBandOversampler : public ::testing::Test {
protected:
    void SetUp() override {
        up.design();
        down.design();
    }

    // The implied 63-tap filter, read back from the interpolator's impulse response: the two
    // phases interleaved and divided by the zero-stuffing gain of 2.
    std::vector<double> measuredTaps() {
        // Works on a copy, so the fixture's own filter keeps its history; clear drops the samples
        // but must leave the designed coefficients.
        HalfBandFilter f = up;
        f.clear();
        // The 32 calls fill indices 0 to 63, one more than the 63 taps need; the centre tap lands
        // at h[31], from y1 of call 15.
        std::vector<double> h(HalfBandFilter::kTaps + 1);
        for (size_t j = 0; j < 32; ++j) {
            float y0, y1;
            f.interpolate(j == 0 ? 1.0f : 0.0f, y0, y1);
            h[2 * j] = 0.5 * y0;
            h[2 * j + 1] = 0.5 * y1;
        }
        return h;
    }

    HalfBandFilter up;
    HalfBandFilter down;
};

TEST_F(HalfBandOversampler, DesignMatchesKaiserHalfBand) {
    EXPECT_NEAR(up.coeffs[15], 0.31707284, 1e-8);
    EXPECT_NEAR(up.coeffs[14], -0.10244250, 1e-8);
    EXPECT_NEAR(up.coeffs[13], 0.05772404, 1e-8);
    EXPECT_NEAR(up.coeffs[0], -0.000024015, 1e-9);

    // Independent double reference: Kaiser window from the library's Bessel function.
    double ref[32];
    double sum = 0.0;
    for (int i = 0; i < 32; ++i) {
        // The odd offsets from the centre tap: i = 0 gives -31, i = 15 gives -1 and i = 16 gives
        // 1. n is never 0, so the sinc needs no special case.
        const double n = 2.0 * i - 31.0;
        const double w = std::cyl_bessel_i(0.0, 8.0 * std::sqrt(1.0 - (n / 31) * (n / 31))) /
                         std::cyl_bessel_i(0.0, 8.0);
        ref[i] = std::sin(n * kPi / 2) / (n * kPi) * w;
        sum += ref[i];
    }
    double tapSum = 0.0;
    for (int i = 0; i < 32; ++i) {
        EXPECT_NEAR(up.coeffs[i], ref[i] * 0.5 / sum, 2e-8) << "tap " << i;
        EXPECT_EQ(up.coeffs[i], up.coeffs[31 - i]) << "symmetry at " << i;
        if (i < 15) {
            // Stops at the pair 14 and 15, because 15 and 16 mirror each other and share a sign.
            EXPECT_LT(up.coeffs[i] * up.coeffs[i + 1], 0.0f) << "signs alternate at " << i;
        }
        tapSum += up.coeffs[i];
    }
    EXPECT_NEAR(tapSum, 0.5, 1e-7); // with the 0.5 centre tap: unity gain at DC
}

TEST_F(HalfBandOversampler, InterpolatorImpulseResponseIsTheTwoPhases) {
    for (int j = 0; j < 40; ++j) {
        float y0, y1;
        up.interpolate(j == 0 ? 1.0f : 0.0f, y0, y1);
        EXPECT_EQ(y0, j < 32 ? 2.0f * up.coeffs[j] : 0.0f) << "call " << j;
        // The centre tap of 0.5, doubled: the second phase is a pure delay of 15 calls, compared
        // exactly.
        EXPECT_EQ(y1, j == 15 ? 1.0f : 0.0f) << "call " << j;
    }
}

TEST_F(HalfBandOversampler, FrequencyResponseMeetsItsDesign) {
    const std::vector<double> h = measuredTaps();
    // Frequencies as fractions of the processing rate; the band edge is at 0.25.
    double passRipple = 0.0;
    double stopPeak = 0.0;
    for (int i = 0; i <= 2000; ++i) {
        const double f = 0.5 * i / 2000;
        const double mag = std::abs(test::responseAt(h, f));
        // Between 0.2 and 0.3 lies the transition band, which neither limit covers.
        if (f <= 0.2) {
            passRipple = std::max(passRipple, std::fabs(mag - 1.0));
        }
        if (f >= 0.3) {
            stopPeak = std::max(stopPeak, mag);
        }
    }
    EXPECT_LT(passRipple, 1e-4);                                 // measured 8.6e-5
    EXPECT_LT(20.0 * std::log10(stopPeak), -80.0);               // measured -81.4 dB
    EXPECT_NEAR(std::abs(test::responseAt(h, 0.25)), 0.5, 1e-6); // half-band symmetry
    EXPECT_NEAR(std::abs(test::responseAt(h, 0.0)), 1.0, 1e-6);
}

TEST_F(HalfBandOversampler, ConstantPassesTheRoundTripAtUnity) {
    for (int n = 0; n < 100; ++n) {
        float y0, y1;
        up.interpolate(1.0f, y0, y1);
        const float z = down.decimate(y0, y1);
        // Until 62 frames have passed, the histories may still hold zeros from before the constant
        // began.
        if (n >= 2 * HalfBandFilter::kRoundTripLatency) {
            EXPECT_NEAR(z, 1.0f, 2e-6f) << "frame " << n;
        }
    }
}

TEST_F(HalfBandOversampler, RoundTripDelaysByExactly31Frames) {
    // Band-limited test signal below 0.4 of the host rate, where the pair is transparent.
    const double rate = 44100.0;
    const std::vector<float> x =
        test::tones({{220, 0.3}, {2500, 0.2}, {9000, 0.2}, {16000, 0.2}}, rate, 600);
    std::vector<float> z(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        float y0, y1;
        up.interpolate(x[n], y0, y1);
        z[n] = down.decimate(y0, y1);
    }
    constexpr size_t kDelay = HalfBandFilter::kRoundTripLatency;
    double worst = 0.0;
    // Starting at 100 skips the start-up and keeps n - kDelay from going below zero.
    for (size_t n = 100; n < x.size(); ++n) {
        worst = std::max(worst, std::fabs(static_cast<double>(z[n]) - x[n - kDelay]));
    }
    EXPECT_LT(worst, 2e-4);
}

TEST_F(HalfBandOversampler, ClearForgetsAllHistory) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int n = 0; n < 77; ++n) {
        float y0, y1;
        up.interpolate(noise(rng), y0, y1);
        down.decimate(y0, y1);
    }
    up.clear();
    down.clear();
    HalfBandFilter freshUp;
    HalfBandFilter freshDown;
    freshUp.design();
    freshDown.design();
    for (int n = 0; n < 80; ++n) {
        // The impulse comes late, so the first three frames are silence in which leftover noise
        // would show.
        const float x = n == 3 ? 1.0f : 0.0f;
        float a0, a1, b0, b1;
        up.interpolate(x, a0, a1);
        freshUp.interpolate(x, b0, b1);
        ASSERT_EQ(a0, b0);
        ASSERT_EQ(a1, b1);
        ASSERT_EQ(down.decimate(a0, a1), freshDown.decimate(b0, b1)) << "frame " << n;
    }
}

} // namespace
} // namespace quessa
