#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "dsp/DeessCore.h"

namespace quessa {
namespace {

struct CurvePoint {
    float levelDb; // linked envelope level
    float range;
    float expectedGr;
};

class SoftKneeCurve : public ::testing::TestWithParam<CurvePoint> {};

TEST_P(SoftKneeCurve, GivesTheListedReduction) {
    const CurvePoint p = GetParam();
    const float threshold = -24.0f;
    EXPECT_NEAR(softKneeReduction(p.levelDb - threshold, p.range), p.expectedGr, 1e-6f);
}

// Threshold -24 dB: the knee spans -27 to -21 dB, 3:1 above it.
INSTANTIATE_TEST_SUITE_P(
    ThresholdMinus24, SoftKneeCurve,
    ::testing::Values(CurvePoint{-40.0f, 12.0f, 0.0f}, CurvePoint{-27.0f, 12.0f, 0.0f},
                      CurvePoint{-24.0f, 12.0f, 0.5f}, CurvePoint{-21.0f, 12.0f, 2.0f},
                      CurvePoint{-12.0f, 12.0f, 8.0f}, CurvePoint{0.0f, 12.0f, 12.0f},
                      CurvePoint{0.0f, 24.0f, 16.0f}, CurvePoint{0.0f, 0.0f, 0.0f}));

TEST(SoftKneeCurveShape, IsContinuousMonotonicAndBounded) {
    float previous = softKneeReduction(-10.0f, 24.0f);
    for (int i = 1; i <= 5000; ++i) {
        const float over = -10.0f + 0.01f * static_cast<float>(i);
        const float gr = softKneeReduction(over, 24.0f);
        ASSERT_GE(gr, previous) << "over " << over;
        ASSERT_LE(gr - previous, 0.01f * 0.6666667f + 1e-5f) << "jump at " << over;
        ASSERT_GE(gr, 0.0f);
        ASSERT_LE(gr, 24.0f);
        previous = gr;
    }
}

// A core at 44.1 kHz with a bell at 5 kHz, threshold -24 dB, range 12 dB.
class GainComputer : public ::testing::Test {
protected:
    void SetUp() override {
        params.shape = 0;
        test::prepareCore(core, kRate, params);
    }

    static constexpr double kRate = 44100.0;
    DeessParams params;
    DeessCore core;
};

TEST_F(GainComputer, SilenceLeavesTheGainAtExactlyOne) {
    const test::Stereo silence{std::vector<float>(4000), std::vector<float>(4000)};
    const test::Stereo out = test::runCore(core, silence);
    EXPECT_EQ(core.gain(), 1.0f);
    EXPECT_EQ(core.gainTarget(), 1.0f);
    EXPECT_EQ(core.envelope(0), 0.0f);
    EXPECT_EQ(core.envelope(1), 0.0f);
    EXPECT_EQ(core.takeGainReductionPeak(), 0.0f);
    for (size_t n = 0; n < out.left.size(); ++n) {
        ASSERT_EQ(out.left[n], 0.0f);
        ASSERT_EQ(out.right[n], 0.0f);
    }
}

class LinkedChannels : public GainComputer, public ::testing::WithParamInterface<int> {};

TEST_P(LinkedChannels, TheLoudChannelCutsBoth) {
    // One channel at -1 dB in the band (23 dB over: the 12 dB range limits the cut), the
    // other a quiet tone at the same frequency, far below the threshold.
    const int loud = GetParam();
    const int64_t frames = 20000;
    std::vector<float> hot = test::tones({{5000, 0.9}}, kRate, frames);
    std::vector<float> quiet = test::tones({{5000, 0.001}}, kRate, frames);
    const test::Stereo in = loud == 0 ? test::Stereo{hot, quiet} : test::Stereo{quiet, hot};
    const test::Stereo out = test::runCore(core, in);

    EXPECT_FLOAT_EQ(core.gainTarget(), std::pow(10.0f, -0.3f)); // 12 dB as u^2
    EXPECT_FLOAT_EQ(core.takeGainReductionPeak(), 12.0f);
    EXPECT_EQ(core.takeGainReductionPeak(), 0.0f) << "taking clears the peak";
    const std::vector<float>& quietOut = loud == 0 ? out.right : out.left;
    const double cut = test::amplitudeAt(quietOut, 5000, kRate, 10000, 9800) / 0.001;
    EXPECT_NEAR(20.0 * std::log10(cut), -12.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(EitherSide, LinkedChannels, ::testing::Values(0, 1));

TEST_F(GainComputer, RangeZeroNeverCutsButStillMeters) {
    params.range = 0.0f;
    test::prepareCore(core, kRate, params);
    const std::vector<float> hot = test::tones({{5000, 0.5}}, kRate, 4000);
    test::runCore(core, {hot, hot});
    EXPECT_EQ(core.gain(), 1.0f);
    EXPECT_EQ(core.takeGainReductionPeak(), 0.0f);
    EXPECT_GT(core.takeDetectorPeak(), 0.4f);
    EXPECT_EQ(core.takeDetectorPeak(), 0.0f);
}

TEST_F(GainComputer, GainMovesInStraightEightFrameSegments) {
    // Processing frames one at a time (the core without oversampling at the processing rate,
    // where a host frame is a processing frame): a loud burst, then silence for a 5 ms release.
    // From a reset the gain computer runs in frame 0 and every 8 frames after.
    params.release = 5.0f;
    test::prepareCore(core, 2 * kRate, params, false);
    std::vector<float> gains;
    std::vector<float> targets;
    const std::vector<float> burst = test::tones({{5000, 0.5}}, 2 * kRate, 1500);
    for (int n = 0; n < 4000; ++n) {
        const float x = n < 1500 ? burst[static_cast<size_t>(n)] : 0.0f;
        float o0, o1;
        core.process(&x, &x, &o0, &o1, 1);
        gains.push_back(core.gain());
        targets.push_back(core.gainTarget());
    }
    EXPECT_LT(*std::min_element(gains.begin(), gains.end()), 0.6f) << "the burst was cut";
    EXPECT_GT(gains.back(), 0.99f) << "and released";
    size_t segments = 0;
    for (size_t n = 1; n + 8 < gains.size(); ++n) {
        if (n % 8 != 0) {
            ASSERT_EQ(targets[n], targets[n - 1])
                << "the target moves only at an update, frame " << n;
            continue;
        }
        // Every update starts a segment whose eighth increment reaches the target.
        const float step = gains[n] - gains[n - 1];
        for (size_t j = n + 1; j < n + 8; ++j) {
            ASSERT_NEAR(gains[j] - gains[j - 1], step, 1e-6f) << "frame " << j;
        }
        ASSERT_NEAR(gains[n + 7], targets[n], 1e-6f) << "segment from frame " << n;
        segments += targets[n] != targets[n - 1] ? 1 : 0;
    }
    EXPECT_GT(segments, 100u) << "the target moved through the burst and its release";
}

TEST_F(GainComputer, ReleaseBelowOneMillisecondActsAsOne) {
    float coeffs[3];
    const float releases[3] = {1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        params.release = releases[i];
        core.applyParams(params);
        coeffs[i] = core.releaseCoeff();
    }
    EXPECT_EQ(coeffs[1], coeffs[0]);
    EXPECT_EQ(coeffs[2], coeffs[0]);
    EXPECT_NEAR(coeffs[0], 1.0 - std::exp(-1.0 / 88.2), 1e-6);
}

TEST_F(GainComputer, ResetClearsThePeaks) {
    const std::vector<float> hot = test::tones({{5000, 0.5}}, kRate, 2000);
    test::runCore(core, {hot, hot});
    core.reset();
    EXPECT_EQ(core.takeGainReductionPeak(), 0.0f);
    EXPECT_EQ(core.takeDetectorPeak(), 0.0f);
    EXPECT_EQ(core.gain(), 1.0f);
    // And the gain computer's cadence restarts: the core cuts exactly like a fresh one.
    DeessCore fresh;
    test::prepareCore(fresh, kRate, params);
    const std::vector<float> next = test::tones({{5000, 0.5}}, kRate, 301);
    EXPECT_EQ(test::runCore(core, {next, next}, 37).left,
              test::runCore(fresh, {next, next}, 37).left);
    EXPECT_LT(core.gain(), 0.9f);
}

} // namespace
} // namespace quessa
