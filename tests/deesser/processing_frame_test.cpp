// The block frame around the core: chunking, in-place processing, the time-aligned power
// crossfade, sample-rate set-up and the blocks that must be left alone.
#include "QuessaHarness.h"
#include "QuessaTestView.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>

namespace quessa::test {
namespace {

// Compares sample for sample without tolerance. A failed ASSERT returns from this helper only, so
// the calling test goes on to its next line.
void expectSameAudio(const Stereo& a, const Stereo& b) {
    ASSERT_EQ(a.frames(), b.frames());
    for (size_t i = 0; i < a.frames(); ++i) {
        ASSERT_EQ(a.left[i], b.left[i]) << "frame " << i;
        ASSERT_EQ(a.right[i], b.right[i]) << "frame " << i;
    }
}

TEST(QuessaProcessing, OneLongBlockEqualsItsChunksAsSeparateBlocks) {
    // Eight blocks of 300 frames. As 128 + 128 + 44 = 300, both runs share the boundaries at
    // multiples of 300, and the second run only adds the ones the first makes internally when it
    // splits a block into chunks.
    const Stereo in = sibilant(300 * 8, 44100.0, 6000.0, 0.7f);
    TestedQuessa whole;
    TestedQuessa split;
    whole.prepare(44100.0, 512);
    split.prepare(44100.0, 512);
    const Stereo a = processBlocks(whole, in, {300});
    const Stereo b = processBlocks(split, in, {128, 128, 44});
    expectSameAudio(a, b);
    // The material is loud enough to be de-essed, so the comparison covers the cut.
    EXPECT_LT(QuessaTestView(whole).core().gain(), 0.99f);
}

TEST(QuessaProcessing, InPlaceEqualsSeparateBuffers) {
    const Stereo in = sibilant(1000, 44100.0, 7000.0, 0.7f);
    TestedQuessa separate;
    TestedQuessa inPlace;
    separate.prepare(44100.0, 512);
    inPlace.prepare(44100.0, 512);
    const Stereo a = processBlocks(separate, in, {250});
    Stereo b = in;
    // Inputs and outputs are the same pointers, so a sample read after its place has been
    // overwritten would be wrong. The loop hands over 250 frames each time, which needs a length
    // that is a multiple of 250, as 1000 is.
    for (size_t pos = 0; pos < b.frames(); pos += 250) {
        processBlock(inPlace, &b.left[pos], &b.right[pos], &b.left[pos], &b.right[pos], 250);
    }
    expectSameAudio(a, b);
}

TEST_F(QuessaTest, PowerOffPassesTheInputDelayedByTheLatency) {
    // Power is set before prepare(), so the mix starts at 0 instead of ramping there, and the
    // first frame already takes the dry path.
    plugin->setParameterNormalized(kPower, 0.0f);
    plugin->prepare(44100.0, 128);
    EXPECT_EQ(QuessaTestView(*plugin).powerMix(), 0.0f);
    Stereo in(300);
    for (size_t i = 0; i < in.frames(); ++i) {
        // Left rises by 0.001 per frame and right follows another line, so a delay off by one
        // frame or swapped channels would show. Frame 40 must give the 0.001 of frame 0, and exact
        // equality means the dry path may not round.
        in.left[i] = 0.001f * static_cast<float>(i + 1);
        in.right[i] = -0.5f + 0.002f * static_cast<float>(i);
    }
    const Stereo out = processBlocks(*plugin, in, {100, 23});
    for (size_t i = 0; i < out.frames(); ++i) {
        const float wantL = i < 40 ? 0.0f : in.left[i - 40];
        const float wantR = i < 40 ? 0.0f : in.right[i - 40];
        ASSERT_EQ(out.left[i], wantL) << "frame " << i;
        ASSERT_EQ(out.right[i], wantR) << "frame " << i;
    }
}

// While "power" moves, each output sample is dry + powerMix * (wet - dry) with the
// difference rounded first and one fused multiply-add, the ramp stepping before the frame
// is mixed, and the dry sample being the input 40 frames earlier.
TEST_F(QuessaTest, PowerSwitchCrossfadesTheCoreOutputWithTheDelayedInput) {
    plugin->prepare(44100.0, 512);
    DeessCore wet; // the processed signal the frame mixes from, run on its own
    // The reference core takes the plugin's own parameters and is reset before the first frame, so
    // both cores start from the same state.
    wet.prepare(44100.0, true);
    wet.applyParams(plugin->readParameters().params);
    wet.reset();

    const Stereo in = sibilant(800, 44100.0, 6000.0, 0.7f);
    Stereo processed(in.frames());
    for (size_t pos = 0; pos < in.frames(); pos += kChunkFrames) {
        const int32_t c = static_cast<int32_t>(std::min<size_t>(kChunkFrames, in.frames() - pos));
        wet.process(&in.left[pos], &in.right[pos], &processed.left[pos], &processed.right[pos], c);
    }

    plugin->setParameterNormalized(kPower, 0.0f); // a 441-frame fade to the dry signal
    // The sizes add up to 800 and cut the signal at other places than the reference run does, so
    // equality also needs a core whose output does not depend on block boundaries.
    const Stereo out = processBlocks(*plugin, in, {200, 77, 300, 1, 222});

    float mix = 1.0f;
    int fusedDiffers = 0; // frames where a separate multiply and add would round otherwise
    for (size_t i = 0; i < in.frames(); ++i) {
        // The step comes first, so frame 0 is already mixed at 1 - 1/441 = 0.9977. The clamp ends
        // the ramp at exactly 0, and the remaining frames of the 800 are dry alone.
        mix = std::max(mix - QuessaTestView(*plugin).powerStep(), 0.0f);
        // For each channel: input, core output, plugin output, used below as ch[0], ch[1] and
        // ch[2].
        const float* channels[2][3] = {{in.left.data(), processed.left.data(), out.left.data()},
                                       {in.right.data(), processed.right.data(), out.right.data()}};
        for (const auto& ch : channels) {
            const float dry = i < 40 ? 0.0f : ch[0][i - 40];
            const float difference = ch[1][i] - dry;
            ASSERT_EQ(ch[2][i], std::fmaf(mix, difference, dry)) << "frame " << i;
            const float product = mix * difference;
            fusedDiffers += (dry + product) != std::fmaf(mix, difference, dry) ? 1 : 0;
        }
    }
    EXPECT_EQ(mix, 0.0f);
    EXPECT_GT(fusedDiffers, 0); // the material tells the fused mix from a separate one
}

struct RampCase {
    double rate;
    float from; // power value before the switch
    int32_t frames;
};

std::ostream& operator<<(std::ostream& os, const RampCase& c) {
    return os << c.rate << " Hz from " << c.from;
}

class PowerRampTest : public QuessaTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P(PowerRampTest, SwitchTakesTenMilliseconds) {
    const RampCase& c = GetParam();
    // Works only for a start of 0 or 1, as the target is the opposite end.
    const float to = 1.0f - c.from;
    plugin->setParameterNormalized(kPower, c.from);
    plugin->prepare(c.rate, 128);
    ASSERT_EQ(QuessaTestView(*plugin).powerMix(), c.from);
    EXPECT_EQ(QuessaTestView(*plugin).powerStep(), 1.0f / (static_cast<float>(c.rate) * 0.01f));
    plugin->setParameterNormalized(kPower, to);
    // One-frame blocks let the mix be read after each frame. From 1 at 44100 Hz, frame 100 must
    // read about 1 - 100/441 = 0.773, and the target may not be hit before frame 441. The
    // tolerance takes up the rounding that builds up over the steps.
    const Stereo in = sibilant(1, c.rate, 5000.0, 0.2f);
    Stereo out(1);
    for (int32_t i = 1; i < c.frames; ++i) {
        block(in, out);
        ASSERT_NEAR(QuessaTestView(*plugin).powerMix(),
                    c.from + (to - c.from) * static_cast<float>(i) / c.frames, 1e-5f)
            << "frame " << i;
        ASSERT_NE(QuessaTestView(*plugin).powerMix(), to) << "frame " << i;
    }
    block(in, out);
    EXPECT_EQ(QuessaTestView(*plugin).powerMix(), to);
    // One more frame must stay on the target and not step past it.
    block(in, out);
    EXPECT_EQ(QuessaTestView(*plugin).powerMix(), to);
}

INSTANTIATE_TEST_SUITE_P(Rates, PowerRampTest,
                         ::testing::Values(RampCase{44100.0, 1.0f, 441},
                                           RampCase{48000.0, 1.0f, 480},
                                           RampCase{44100.0, 0.0f, 441}));

TEST_F(QuessaTest, ResetDuringAPowerRampJumpsToTheTarget) {
    plugin->prepare(44100.0, 128);
    plugin->setParameterNormalized(kPower, 0.0f);
    silentBlocks(100, 1);
    EXPECT_GT(QuessaTestView(*plugin).powerMix(), 0.0f);
    EXPECT_LT(QuessaTestView(*plugin).powerMix(), 1.0f);
    plugin->reset();
    EXPECT_EQ(QuessaTestView(*plugin).powerMix(), 0.0f);
}

struct RateCase {
    double requested;
    double used;
    int32_t meterInterval;
};

std::ostream& operator<<(std::ostream& os, const RateCase& c) {
    return os << c.requested;
}

class SampleRateTest : public QuessaTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SampleRateTest, PrepareFallsBackToAUsableRate) {
    const RateCase& c = GetParam();
    plugin->prepare(c.requested, 64);
    EXPECT_EQ(QuessaTestView(*plugin).currentRate(), c.used);
    EXPECT_EQ(QuessaTestView(*plugin).meterInterval(), c.meterInterval);
    EXPECT_EQ(QuessaTestView(*plugin).powerStep(), 1.0f / (static_cast<float>(c.used) * 0.01f));
    EXPECT_EQ(QuessaTestView(*plugin).coreView().sampleRate(), static_cast<float>(c.used));
    // The factor 2 and the hangover of 8192 hold for all the rates listed, from 1000.5 to 96000
    // Hz.
    EXPECT_EQ(QuessaTestView(*plugin).core().oversampleFactor(), 2);
    EXPECT_EQ(QuessaTestView(*plugin).hangover(), 8192);
    EXPECT_TRUE(QuessaTestView(*plugin).reportPending());
}

// 1000 is refused and 1000.5 accepted, so the limit excludes 1000 itself. NaN needs care because
// ordered comparisons with it are false: a check for rate <= 1000 alone would let it through. The
// meter interval is 0.04 * rate as a whole number, so 1000.5 gives 40.02 and is stored as 40.
INSTANTIATE_TEST_SUITE_P(
    Rates, SampleRateTest,
    ::testing::Values(RateCase{0.0, 44100.0, 1764}, RateCase{1000.0, 44100.0, 1764},
                      RateCase{-48000.0, 44100.0, 1764},
                      RateCase{std::numeric_limits<double>::quiet_NaN(), 44100.0, 1764},
                      RateCase{1000.5, 1000.5, 40}, RateCase{48000.0, 48000.0, 1920},
                      RateCase{96000.0, 96000.0, 3840}));

// Blocks that the frame must leave alone: nothing written, no state change, no report.
struct IgnoredCase {
    const char* what;
    bool nullInputs;
    bool nullOutputs;
    int nullChannel; // -1 none; 0, 1 inputs; 2, 3 outputs
    int32_t numInputs;
    int32_t numOutputs;
    int32_t numSamples;
};

std::ostream& operator<<(std::ostream& os, const IgnoredCase& c) {
    return os << c.what;
}

class IgnoredBlockTest : public QuessaTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredBlockTest, ChangesNothing) {
    const IgnoredCase& c = GetParam();
    bindHost();
    plugin->prepare(44100.0, 128);
    const int32_t countdown = QuessaTestView(*plugin).coreView().coefficientCountdown();

    // The input has sound and the output is filled with 7, so samples that reach the delay line
    // and silence written to the output would both show.
    const Stereo in = sibilant(64, 44100.0, 6000.0, 0.5f);
    Stereo out(64, 7.0f);
    float* inputs[2] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data())};
    float* outputs[2] = {out.left.data(), out.right.data()};
    if (c.nullChannel >= 0 && c.nullChannel < 2) {
        inputs[c.nullChannel] = nullptr;
    } else if (c.nullChannel >= 2) {
        outputs[c.nullChannel - 2] = nullptr;
    }
    qvx::ProcessBlock block;
    block.inputs = c.nullInputs ? nullptr : inputs;
    block.outputs = c.nullOutputs ? nullptr : outputs;
    block.numInputs = c.numInputs;
    block.numOutputs = c.numOutputs;
    block.numSamples = c.numSamples;
    plugin->process(block);

    for (size_t i = 0; i < out.frames(); ++i) {
        ASSERT_EQ(out.left[i], 7.0f);
        ASSERT_EQ(out.right[i], 7.0f);
    }
    EXPECT_TRUE(reports.empty());
    // The report pending since prepare() must wait for a usable block, and a countdown of 0 keeps
    // the meter update due at that block.
    EXPECT_TRUE(QuessaTestView(*plugin).reportPending());
    EXPECT_EQ(QuessaTestView(*plugin).meterCountdown(), 0);
    EXPECT_EQ(QuessaTestView(*plugin).quietSamples(), 0);
    EXPECT_EQ(QuessaTestView(*plugin).coreView().coefficientCountdown(), countdown);
    for (const auto& line : QuessaTestView(*plugin).dryLine()) {
        EXPECT_TRUE(std::all_of(std::begin(line), std::end(line), [](float v) { return v == 0; }));
    }
}

// With one null channel the other three pointers are valid, so the checks must come before any
// write. In the cases with one input or one output the arrays still hold two good pointers, and
// the count alone has to stop the block.
INSTANTIATE_TEST_SUITE_P(
    Blocks, IgnoredBlockTest,
    ::testing::Values(IgnoredCase{"no frames", false, false, -1, 2, 2, 0},
                      IgnoredCase{"negative frames", false, false, -1, 2, 2, -5},
                      IgnoredCase{"no input array", true, false, -1, 2, 2, 64},
                      IgnoredCase{"one input", false, false, -1, 1, 2, 64},
                      IgnoredCase{"one output", false, false, -1, 2, 1, 64},
                      IgnoredCase{"no output array", false, true, -1, 2, 2, 64},
                      IgnoredCase{"null left input", false, false, 0, 2, 2, 64},
                      IgnoredCase{"null right input", false, false, 1, 2, 2, 64},
                      IgnoredCase{"null left output", false, false, 2, 2, 2, 64},
                      IgnoredCase{"null right output", false, false, 3, 2, 2, 64}));

} // namespace
} // namespace quessa::test
