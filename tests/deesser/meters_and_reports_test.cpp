// The "Gain Red." and "Detector" meters, their 40 ms cadence and 40 dB/s fall, and the
// reports to the host.
#include "QuessaHarness.h"

#include <ostream>

namespace quessa::test {
namespace {

struct CadenceCase {
    int32_t blockFrames;
    std::vector<int32_t> updateBlocks; // blocks (from 0) that end with a meter update
    int32_t blocks;
};

std::ostream& operator<<(std::ostream& os, const CadenceCase& c) {
    return os << c.blockFrames << "-frame blocks";
}

class MeterCadenceTest : public QuessaTest, public ::testing::WithParamInterface<CadenceCase> {};

// A tone in the detector's band that rises by 3 dB every 40 ms: every meter update reads a
// level well above the last one and reports it, and only updates report the detector.
TEST_P(MeterCadenceTest, UpdatesAfterResetThenEvery40Milliseconds) {
    const CadenceCase& c = GetParam();
    bindHost();
    plugin->prepare(44100.0, c.blockFrames);
    const size_t frames = static_cast<size_t>(c.blockFrames) * static_cast<size_t>(c.blocks);
    Stereo in(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const double db = -40.0 + 3.0 * t / 0.04;
        const float x =
            static_cast<float>(std::pow(10.0, db / 20.0) * std::sin(kTwoPi * 5000.0 * t));
        in.left[i] = x;
        in.right[i] = x;
    }
    std::vector<int32_t> updates;
    processBlocks(*plugin, in, {c.blockFrames}, [&](size_t start, int32_t) {
        if (!reportsOf(kDetector).empty()) {
            updates.push_back(static_cast<int32_t>(start / static_cast<size_t>(c.blockFrames)));
        }
        reports.clear();
    });
    EXPECT_EQ(updates, c.updateBlocks);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, MeterCadenceTest,
                         ::testing::Values(CadenceCase{64, {0, 28, 56, 84}, 100},
                                           CadenceCase{4096, {0, 1, 2, 3}, 4},
                                           CadenceCase{1764, {0, 1, 2, 3}, 4}));

// A reading known to the host falls at 40 dB/s once nothing holds it up, is reported as it
// moves by at least the report step (0.1 dB, 0.5 dB) and ends with its rest value reported.
// The gain reduction is brought up by loud material cut by the Range (its reading is the
// Range) and then released by switching Power off, which reads no reduction while the
// material goes on; the detector by a steady tone in its band, then silence.
struct FallCase {
    const char* what;
    int32_t meter; // kGainRed or kDetector
    int32_t blockFrames;
    float start;              // the Range (gain reduction) or the tone's level (detector), dB
    std::vector<float> drops; // reports while falling, dB below the reading it fell from
    bool endsBelowTheStep;    // the last fall to rest is smaller than the report step
};

std::ostream& operator<<(std::ostream& os, const FallCase& c) {
    return os << c.what;
}

class MeterFallTest : public QuessaTest, public ::testing::WithParamInterface<FallCase> {
protected:
    // The reading in dB of a reported normalized value.
    static float decibels(int32_t meter, float normalized) {
        return meter == kGainRed ? normalized * 12.0f : normalized * 60.0f - 60.0f;
    }
    float reading(int32_t meter) const {
        return meter == kGainRed ? plugin->gainReductionReading() : plugin->detectorReading();
    }
};

TEST_P(MeterFallTest, ReadingFallsAt40DecibelsPerSecondAndEndsAtRest) {
    const FallCase& c = GetParam();
    const float rest = c.meter == kGainRed ? 0.0f : -60.0f;
    const size_t n = static_cast<size_t>(c.blockFrames);
    bindHost();
    Stereo in;
    if (c.meter == kGainRed) {
        setPlain(kThreshold, -60.0f);
        setPlain(kRange, c.start);
        in = sibilant(n * 8, 44100.0, 6000.0, 0.8f);
    } else {
        in = Stereo(n * 8);
        const float amplitude = std::pow(10.0f, c.start / 20.0f);
        for (size_t i = 0; i < in.frames(); ++i) {
            in.left[i] = amplitude * static_cast<float>(std::sin(kTwoPi * 5000.0 * i / 44100.0));
            in.right[i] = in.left[i];
        }
    }
    plugin->prepare(44100.0, c.blockFrames);
    const std::vector<int32_t> sizes = {c.blockFrames};
    processBlocks(*plugin, in, sizes);
    processBlocks(*plugin, in, sizes);
    if (c.meter == kGainRed) {
        plugin->setParameterNormalized(kPower, 0.0f);
        in = sibilant(n, 44100.0, 6000.0, 0.8f, 9); // the material goes on, one block at a time
    } else {
        in = Stereo(n);
        processBlocks(*plugin, in, sizes); // the update that still sees the tone's end
    }
    // The reading the fall starts from, known to the host.
    const float start = reading(c.meter);
    EXPECT_NEAR(start, c.start, 0.6f);
    ASSERT_FALSE(reportsOf(c.meter).empty());
    EXPECT_NEAR(decibels(c.meter, reportsOf(c.meter).back()), start, 0.5f);
    reports.clear();
    const auto atRest = [&] {
        return !reportsOf(c.meter).empty() && decibels(c.meter, reportsOf(c.meter).back()) == rest;
    };
    for (int32_t b = 0; b < 400 && !atRest(); ++b) {
        processBlocks(*plugin, in, sizes);
    }
    // Three more updates report nothing.
    for (size_t frames = 0; frames < 3 * 1764 + n; frames += n) {
        processBlocks(*plugin, in, sizes);
    }
    const std::vector<float> sent = reportsOf(c.meter);
    ASSERT_EQ(sent.size(), c.drops.size() + 1); // the rest value, then nothing
    for (size_t i = 0; i < c.drops.size(); ++i) {
        EXPECT_NEAR(decibels(c.meter, sent[i]), start - c.drops[i], 2e-4f) << "report " << i;
    }
    EXPECT_EQ(decibels(c.meter, sent.back()), rest);
    const float reportStep = c.meter == kGainRed ? 0.1f : 0.5f;
    EXPECT_EQ(std::fabs(start - c.drops.back() - rest) < reportStep, c.endsBelowTheStep);
    EXPECT_EQ(reading(c.meter), rest);
    EXPECT_EQ(decibels(c.meter, plugin->getParameterNormalized(c.meter)), rest);
}

// 1.6 dB per update of 1764 frames at 44100 Hz; 1792 frames give 40 * 1792 / 44100 dB.
constexpr float kFall1764 = 1.6f;
constexpr float kFall1792 = 40.0f * 1792.0f / 44100.0f;
constexpr float kFall4096 = 40.0f * 4096.0f / 44100.0f;

INSTANTIATE_TEST_SUITE_P(
    Readings, MeterFallTest,
    ::testing::Values(
        FallCase{"gain reduction, 1764-frame blocks",
                 kGainRed,
                 1764,
                 6.0f,
                 {kFall1764, 2 * kFall1764, 3 * kFall1764},
                 false},
        FallCase{"gain reduction, 64-frame blocks",
                 kGainRed,
                 64,
                 6.0f,
                 {kFall1792, 2 * kFall1792, 3 * kFall1792},
                 false},
        FallCase{"gain reduction, 4096-frame blocks",
                 kGainRed,
                 4096,
                 12.0f,
                 {kFall4096, 2 * kFall4096, 3 * kFall4096},
                 false},
        // The last step, 0.05 dB, is below the report threshold: reported as the rest value.
        FallCase{
            "gain reduction ends below the threshold", kGainRed, 1764, 1.65f, {kFall1764}, true},
        FallCase{"detector, 1764-frame blocks",
                 kDetector,
                 1764,
                 -54.4f,
                 {kFall1764, 2 * kFall1764, 3 * kFall1764},
                 false},
        // The last step, less than 0.5 dB, is below the report threshold.
        FallCase{"detector ends below the threshold", kDetector, 1764, -58.1f, {kFall1764}, true}));

TEST_F(QuessaTest, DetectorMeterSpansMinus60To0Decibels) {
    plugin->prepare(44100.0, 4096);
    Stereo out(4096);
    block(Stereo(4096), out);
    EXPECT_EQ(plugin->detectorReading(), -60.0f);
    EXPECT_EQ(plugin->getParameterNormalized(kDetector), 0.0f);
    // A band signal far above full scale reads 0 dB, not more.
    const Stereo loud = sibilant(4096, 44100.0, 5000.0, 8.0f);
    block(loud, out);
    EXPECT_EQ(plugin->detectorReading(), 0.0f);
    EXPECT_EQ(plugin->getParameterNormalized(kDetector), 1.0f);
    EXPECT_EQ(qvx::testing::displayText(*plugin, kDetector), "0.0");
    // A moderate one reads in between.
    const Stereo moderate = sibilant(4096, 44100.0, 5000.0, 0.05f);
    block(moderate, out);
    block(moderate, out);
    block(moderate, out);
    EXPECT_GT(plugin->detectorReading(), -60.0f);
    EXPECT_LT(plugin->detectorReading(), 0.0f);
}

TEST(QuessaMeters, PowerOffHoldsGainReductionAtZero) {
    const Stereo loud = sibilant(4096, 44100.0, 6000.0, 0.8f);
    TestedQuessa on;
    TestedQuessa off;
    off.setParameterNormalized(kPower, 0.0f);
    on.prepare(44100.0, 4096);
    off.prepare(44100.0, 4096);
    for (int i = 0; i < 4; ++i) {
        processBlocks(on, loud, {4096});
        processBlocks(off, loud, {4096});
    }
    EXPECT_GT(on.gainReductionReading(), 1.0f); // the core does cut this material
    EXPECT_EQ(off.gainReductionReading(), 0.0f);
    EXPECT_EQ(off.getParameterNormalized(kGainRed), 0.0f);
    EXPECT_GT(off.detectorReading(), -60.0f); // the detector still shows the input
}

TEST_F(QuessaTest, ResetReportsTheMetersAndParametersOnce) {
    bindHost();
    setPlain(kThreshold, -40.0f);
    plugin->prepare(44100.0, 128);
    silentBlocks(128, 1);
    // The meter update comes first in the block, the pending parameters at its end.
    std::vector<int32_t> indices;
    for (const Report& r : reports) {
        indices.push_back(r.index);
        EXPECT_EQ(r.value, plugin->getParameterNormalized(r.index)) << "index " << r.index;
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    reports.clear();
    silentBlocks(128, 20);
    EXPECT_TRUE(reports.empty());

    plugin->reset();
    silentBlocks(128, 1);
    EXPECT_EQ(reports.size(), 12u);
}

TEST_F(QuessaTest, WithoutAHostMetersChangeButNothingIsReported) {
    plugin->prepare(44100.0, 4096);
    Stereo out(4096);
    block(sibilant(4096, 44100.0, 6000.0, 0.8f), out);
    EXPECT_GT(plugin->detectorReading(), -60.0f);
    EXPECT_GT(plugin->getParameterNormalized(kDetector), 0.0f);
    EXPECT_GT(plugin->getParameterNormalized(kGainRed), 0.0f);
    EXPECT_TRUE(reports.empty());
    // The reports after the reset are not kept for a host that comes later.
    bindHost();
    block(sibilant(4096, 44100.0, 6000.0, 0.8f), out);
    EXPECT_TRUE(reportsOf(kFrequency).empty());
}

} // namespace
} // namespace quessa::test
