#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "dsp/DeessCore.h"

namespace quessa {
namespace {

using test::Stereo;

// Tones spread over the band up to 0.36 of the host rate, each 0.05: with a 0 dB threshold
// the detector stays far below the knee, so nothing is cut.
std::vector<float> quietProgram(double rate, int64_t frames, double phaseHz = 0.0) {
    return test::tones({{0.005 * rate + phaseHz, 0.05},
                        {0.04 * rate, 0.05},
                        {0.1 * rate + phaseHz, 0.05},
                        {0.21 * rate, 0.05},
                        {0.36 * rate, 0.05}},
                       rate, frames);
}

DeessParams belowThreshold() {
    DeessParams p;
    p.threshold = 0.0f;
    return p;
}

// Largest |out[n] - scale * in[n - delay]| from frame `from` on.
double worstDelayedError(const std::vector<float>& out, const std::vector<float>& in, size_t delay,
                         double scale, size_t from) {
    double worst = 0.0;
    for (size_t n = from; n < out.size(); ++n) {
        worst = std::max(worst, std::fabs(out[n] - scale * in[n - delay]));
    }
    return worst;
}

class Latency : public ::testing::TestWithParam<double> {};

TEST_P(Latency, OutputIsTheInputDelayedBy40Frames) {
    const double rate = GetParam();
    DeessCore core;
    test::prepareCore(core, rate, belowThreshold());
    const Stereo in{quietProgram(rate, 3000), quietProgram(rate, 3000, 31.0)};
    const Stereo out = test::runCore(core, in);
    EXPECT_EQ(core.gain(), 1.0f);
    EXPECT_LT(worstDelayedError(out.left, in.left, DeessCore::kLatency, 1.0, 200), 2e-4);
    EXPECT_LT(worstDelayedError(out.right, in.right, DeessCore::kLatency, 1.0, 200), 2e-4);
    // One frame off would be far outside that accuracy.
    EXPECT_GT(worstDelayedError(out.left, in.left, DeessCore::kLatency - 1, 1.0, 200), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rates, Latency, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(LatencyWithoutOversampling, IsExactlyTheLookahead) {
    DeessCore core;
    test::prepareCore(core, 44100.0, belowThreshold(), false);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    Stereo in{std::vector<float>(1000), std::vector<float>(1000)};
    for (size_t n = 0; n < 1000; ++n) {
        in.left[n] = noise(rng);
        in.right[n] = noise(rng);
    }
    const Stereo out = test::runCore(core, in);
    for (size_t n = 0; n < 1000; ++n) {
        const float l = n < DeessCore::kLookahead ? 0.0f : in.left[n - DeessCore::kLookahead];
        const float r = n < DeessCore::kLookahead ? 0.0f : in.right[n - DeessCore::kLookahead];
        ASSERT_EQ(out.left[n], l) << "frame " << n;
        ASSERT_EQ(out.right[n], r) << "frame " << n;
    }
}

TEST(ListenDelta, IsSilentWithoutACut) {
    DeessParams p = belowThreshold();
    p.listen = 1;
    for (int shape : {0, 1}) {
        p.shape = shape;
        DeessCore core;
        test::prepareCore(core, 48000.0, p);
        const std::vector<float> x = quietProgram(48000.0, 2000);
        const Stereo out = test::runCore(core, {x, x});
        for (size_t n = 0; n < x.size(); ++n) {
            ASSERT_EQ(out.left[n], 0.0f) << "shape " << shape << " frame " << n;
            ASSERT_EQ(out.right[n], 0.0f) << "shape " << shape << " frame " << n;
        }
    }
}

TEST(ListenDetector, PlaysTheBandPassedInputAtUnityWhateverTheOutputGain) {
    const double rate = 44100.0;
    DeessParams p = belowThreshold();
    p.listen = 2;
    const std::vector<float> centre = test::tones({{5000, 0.2}}, rate, 6000);
    const std::vector<float> low = test::tones({{1250, 0.2}}, rate, 6000);
    std::vector<float> both(centre.size());
    for (size_t n = 0; n < both.size(); ++n) {
        both[n] = centre[n] + low[n];
    }
    DeessCore core;
    test::prepareCore(core, rate, p);
    const Stereo out = test::runCore(core, {both, centre});

    // At its centre the band-pass is unity with no phase shift: the tone, delayed by 40.
    EXPECT_LT(worstDelayedError(out.right, centre, DeessCore::kLatency, 1.0, 2000), 2e-3);
    // Below it, the Q 2 response (prewarped at the 88.2 kHz processing rate).
    const double omega = std::tan(test::kPi * 1250 / 88200) / std::tan(test::kPi * 5000 / 88200);
    const std::complex<double> s(0.0, omega);
    const double expected = std::abs(0.5 * s / (s * s + 0.5 * s + 1.0));
    EXPECT_NEAR(test::amplitudeAt(out.left, 1250, rate, 2000, 3528) / 0.2, expected, 1e-3);
    EXPECT_NEAR(test::amplitudeAt(out.left, 5000, rate, 2000, 3528) / 0.2, 1.0, 1e-3);

    p.output = 12.0f;
    DeessCore louder;
    test::prepareCore(louder, rate, p);
    const Stereo loud = test::runCore(louder, {both, centre});
    EXPECT_EQ(loud.left, out.left);
    EXPECT_EQ(loud.right, out.right);
}

TEST(OutputGain, ScalesTheProcessedSignalOnceTheSmootherHasSettled) {
    const double rate = 48000.0;
    DeessCore core;
    test::prepareCore(core, rate, belowThreshold());
    const std::vector<float> x = quietProgram(rate, 30000);
    DeessParams p = belowThreshold();
    p.output = 6.0f;
    core.applyParams(p);
    const Stereo out = test::runCore(core, {x, x});
    // 20 ms smoothing: after 0.5 s the gain rests where a single-precision step no longer
    // moves it, within 1.2e-4 (0.0005 dB) of 10^(6/20).
    EXPECT_NEAR(core.outputGain(), std::pow(10.0f, 0.3f), 1.2e-4f);
    EXPECT_TRUE(core.isSettled());
    EXPECT_LT(worstDelayedError(out.left, x, DeessCore::kLatency, std::pow(10.0, 0.3), 24000),
              4e-4);
    // The early output still glides: about 1 - exp(-1) of the way after 20 ms.
    EXPECT_GT(worstDelayedError(out.left, x, DeessCore::kLatency, std::pow(10.0, 0.3), 960), 0.01);
}

TEST(ListenSwitch, CrossfadesOver8msAndOnlyThenSettles) {
    const double rate = 44100.0;
    DeessCore core;
    test::prepareCore(core, rate, belowThreshold());
    EXPECT_TRUE(core.isSettled()) << "a reset snaps every smoother";
    DeessParams p = belowThreshold();
    p.listen = 1;
    core.applyParams(p);
    const std::vector<float> x = quietProgram(rate, 353); // 8 ms
    test::runCore(core, {x, x});
    EXPECT_FALSE(core.isSettled());
    EXPECT_NEAR(core.mixWeights().output, std::exp(-1.0), 2e-3);
    EXPECT_NEAR(core.mixWeights().delta, 1.0 - std::exp(-1.0), 2e-3);
    int blocks = 0;
    const std::vector<float> block = quietProgram(rate, 128);
    Stereo out;
    while (!core.isSettled() && blocks < 1000) {
        out = test::runCore(core, {block, block});
        ++blocks;
    }
    EXPECT_GT(blocks, 100) << "the fade runs until a step no longer changes the weights";
    EXPECT_LT(blocks, 1000);
    for (size_t n = 0; n < 128; ++n) {
        ASSERT_LT(std::fabs(out.left[n]), 1e-30f) << "only the delta, which is silent";
    }
}

class ProcessedAndDelta : public ::testing::TestWithParam<int32_t> {};

TEST_P(ProcessedAndDelta, TogetherRebuildTheDelayedInput) {
    // Listen "Output" plays outputGain * (E - delta), listen "Delta" plays delta at unity, so
    // with the band well over the threshold the two add back to the delayed input once the
    // output gain is divided out, whatever the shape.
    const double rate = 44100.0;
    DeessParams p;
    p.shape = GetParam();
    p.threshold = -30.0f;
    p.output = 6.0f;
    const int64_t frames = 4000;
    const std::vector<float> tone = test::tones({{6000, 0.5}, {300, 0.2}}, rate, frames);
    const std::vector<float> other = test::tones({{7000, 0.3}, {500, 0.2}}, rate, frames);
    DeessCore processed;
    test::prepareCore(processed, rate, p);
    p.listen = 1;
    DeessCore delta;
    test::prepareCore(delta, rate, p);
    const Stereo in{tone, other};
    const Stereo out = test::runCore(processed, in);
    const Stereo removed = test::runCore(delta, in);
    EXPECT_GT(processed.takeGainReductionPeak(), 6.0f) << "the band was cut";
    const float outputGain = processed.outputGain();
    EXPECT_EQ(outputGain, std::pow(10.0f, 0.3f));
    double worst = 0.0;
    double largestDelta = 0.0;
    for (size_t n = 200; n < tone.size(); ++n) { // past the onset, which is not band-limited
        const size_t m = n - DeessCore::kLatency;
        worst = std::max(worst, std::fabs(static_cast<double>(out.left[n]) / outputGain +
                                          removed.left[n] - in.left[m]));
        worst = std::max(worst, std::fabs(static_cast<double>(out.right[n]) / outputGain +
                                          removed.right[n] - in.right[m]));
        largestDelta = std::max(largestDelta, static_cast<double>(std::fabs(removed.left[n])));
    }
    EXPECT_LT(worst, 5e-5);
    EXPECT_GT(largestDelta, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProcessedAndDelta, ::testing::Values(0, 1));

TEST(BellCut, CutsTheInputOneLookAheadBackWithTheGainRampedInTheSameFrame) {
    // At the processing rate (the core without oversampling, a host frame per processing
    // frame), listen "Delta" with the bell (Width 1) plays exactly (1 - u^2) * band, where band
    // is the bell filter's response to the input delayed by the look-ahead (9 frames here, 18
    // with oversampling) and u is the gain after this frame's ramp increment.
    DeessParams p;
    p.shape = 0;
    p.listen = 1;
    p.threshold = -40.0f;
    DeessCore core;
    test::prepareCore(core, 96000.0, p, false);
    const SvfCoeffs bell = core.bellCoeffs();
    SvfState reference[2];
    const std::vector<float> x = test::tones({{5000, 0.5}, {700, 0.3}}, 96000.0, 1000);
    const size_t lookahead = DeessCore::kLookahead;
    ASSERT_EQ(core.lookahead(), static_cast<int32_t>(lookahead));
    std::vector<float> inputs[2];
    float lowestGain = 1.0f;
    for (size_t n = 0; n < x.size(); ++n) {
        inputs[0].push_back(x[n]);
        inputs[1].push_back(-0.5f * x[n]);
        float out[2];
        core.process(&inputs[0][n], &inputs[1][n], &out[0], &out[1], 1);
        const float u = core.gain();
        lowestGain = std::min(lowestGain, u);
        for (int c = 0; c < 2; ++c) {
            const float delayed = n < lookahead ? 0.0f : inputs[c][n - lookahead];
            const float band = reference[c].tick(delayed, bell).band;
            ASSERT_EQ(out[c], (1.0f - u * u) * 1.0f * band) << "frame " << n << " channel " << c;
        }
    }
    EXPECT_LT(lowestGain, 0.6f) << "the gain ramped down";
}

TEST(BellCut, AWidthChangeWaitsForTheNextCoefficientUpdate) {
    // Listen "Delta" with the bell: each processing frame outputs (1 - u^2) * k * band, with k
    // the bell filter's own damping. A Width change between coefficient updates leaves the
    // cut exactly as it was until the next update retunes the filter, so the band is never
    // cut with a damping that does not belong to the filter's state. Processing frames one at
    // a time (no oversampling); updates come in frames 0, 16, 32 ...
    DeessParams p;
    p.shape = 0;
    p.listen = 1;
    p.threshold = -40.0f;
    DeessCore unchanged;
    DeessCore changed;
    test::prepareCore(unchanged, 96000.0, p, false);
    test::prepareCore(changed, 96000.0, p, false);
    const std::vector<float> x = test::tones({{5000, 0.5}}, 96000.0, 800);
    const size_t change = 405;
    const size_t update = 416;
    float gainAtChange = 1.0f;
    for (size_t n = 0; n < update; ++n) {
        if (n == change) {
            DeessParams narrower = p;
            narrower.width = 4.0f;
            changed.applyParams(narrower);
            gainAtChange = unchanged.gain();
        }
        const float in[2] = {x[n], -x[n]};
        float a[2];
        float b[2];
        unchanged.process(&in[0], &in[1], &a[0], &a[1], 1);
        changed.process(&in[0], &in[1], &b[0], &b[1], 1);
        ASSERT_EQ(b[0], a[0]) << "frame " << n;
        ASSERT_EQ(b[1], a[1]) << "frame " << n;
    }
    EXPECT_LT(gainAtChange, 0.9f) << "the band was being cut";
    EXPECT_EQ(changed.bellCoeffs().k, 1.0f) << "the filter is retuned only by an update";
    const float in[2] = {x[update], -x[update]};
    float a[2];
    float b[2];
    unchanged.process(&in[0], &in[1], &a[0], &a[1], 1);
    changed.process(&in[0], &in[1], &b[0], &b[1], 1);
    EXPECT_EQ(changed.bellCoeffs().k, 0.25f);
    EXPECT_NE(b[0], a[0]) << "the update retunes the cut";
}

TEST(BlockSplitting, AnySplitAndInPlaceProcessingGiveTheSameOutput) {
    // A loud sibilant-like signal with cuts, releases and a parameter change in the middle.
    const double rate = 44100.0;
    const int32_t frames = 6000;
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    const std::vector<float> tone = test::tones({{6500, 0.6}, {300, 0.3}}, rate, frames);
    Stereo in{std::vector<float>(frames), std::vector<float>(frames)};
    for (int32_t n = 0; n < frames; ++n) {
        const float burst = (n / 700) % 2 == 0 ? 1.0f : 0.05f;
        in.left[n] = burst * tone[n] + 0.05f * noise(rng);
        in.right[n] = 0.5f * burst * tone[n] + 0.05f * noise(rng);
    }
    DeessParams first;
    DeessParams second;
    second.frequency = 7000.0f;
    second.shape = 0;
    second.release = 10.0f;

    DeessCore reference;
    test::prepareCore(reference, rate, first);
    Stereo expected{std::vector<float>(frames), std::vector<float>(frames)};
    reference.process(in.left.data(), in.right.data(), expected.left.data(), expected.right.data(),
                      3000);
    reference.applyParams(second);
    reference.process(in.left.data() + 3000, in.right.data() + 3000, expected.left.data() + 3000,
                      expected.right.data() + 3000, 3000);
    EXPECT_LT(reference.takeGainReductionPeak(), 12.0f + 1e-6f);

    DeessCore split;
    test::prepareCore(split, rate, first);
    Stereo buffer = in; // processed in place
    std::uniform_int_distribution<int32_t> size(0, 37);
    for (int32_t i = 0; i < frames;) {
        if (i == 3000) {
            split.applyParams(second);
        }
        const int32_t limit = i < 3000 ? 3000 : frames;
        const int32_t n = std::min(size(rng), limit - i);
        split.process(buffer.left.data() + i, buffer.right.data() + i, buffer.left.data() + i,
                      buffer.right.data() + i, n);
        i += n;
    }
    EXPECT_EQ(buffer.left, expected.left);
    EXPECT_EQ(buffer.right, expected.right);
}

} // namespace
} // namespace quessa
