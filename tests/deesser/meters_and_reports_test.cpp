// The "Gain Red." and "Detector" meters, their 40 ms cadence and 40 dB/s fall, and the
// reports to the host.
#include "QuessaHarness.h"
#include "QuessaTestView.h"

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

TEST_P(MeterCadenceTest, UpdatesAfterResetThenEvery40Milliseconds) {
    const CadenceCase& c = GetParam();
    plugin->prepare(44100.0, c.blockFrames);
    std::vector<int32_t> updates;
    for (int32_t b = 0; b < c.blocks; ++b) {
        silentBlocks(c.blockFrames, 1);
        if (QuessaTestView(*plugin).meterCountdown() == QuessaTestView(*plugin).meterInterval()) {
            updates.push_back(b);
        }
    }
    EXPECT_EQ(updates, c.updateBlocks);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, MeterCadenceTest,
                         ::testing::Values(CadenceCase{64, {0, 28, 56, 84}, 100},
                                           CadenceCase{4096, {0, 1, 2, 3}, 4},
                                           CadenceCase{1764, {0, 1, 2, 3}, 4}));

struct FallCase {
    const char* what;
    int32_t meter; // kGainRed or kDetector
    int32_t blockFrames;
    float start;                // reading already reported when the core falls silent, dB
    bool firstAfterReset;       // the fall starts with the update that follows a reset
    std::vector<float> reports; // readings reported while falling, dB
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
};

TEST_P(MeterFallTest, ReadingFallsAt40DecibelsPerSecondAndEndsAtRest) {
    const FallCase& c = GetParam();
    const float rest = c.meter == kGainRed ? 0.0f : -60.0f;
    bindHost();
    plugin->prepare(44100.0, c.blockFrames);
    if (!c.firstAfterReset) {
        silentBlocks(c.blockFrames, 1); // the update and reports that follow the reset
    }
    // The reading is known to the host; the core reports no reduction and no level from here.
    if (c.meter == kGainRed) {
        QuessaTestView(*plugin).gainReductionMeter() = QuessaTestView(*plugin).sentGainReduction() =
            c.start;
    } else {
        QuessaTestView(*plugin).detectorMeter() = QuessaTestView(*plugin).sentDetector() = c.start;
    }
    reports.clear();
    for (int32_t b = 0; b < 200 && reportsOf(c.meter).size() < c.reports.size() + 1; ++b) {
        silentBlocks(c.blockFrames, 1);
    }
    const std::vector<float> sent = reportsOf(c.meter);
    ASSERT_EQ(sent.size(), c.reports.size()); // nothing after the rest value
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_NEAR(decibels(c.meter, sent[i]), c.reports[i], 2e-4f) << "report " << i;
    }
    EXPECT_EQ(decibels(c.meter, sent.back()), rest);
    EXPECT_EQ(c.meter == kGainRed ? QuessaTestView(*plugin).gainReductionMeter()
                                  : QuessaTestView(*plugin).detectorMeter(),
              rest);
    EXPECT_EQ(decibels(c.meter, plugin->getParameterNormalized(c.meter)), rest);
}

// 1.6 dB per update of 1764 frames at 44100 Hz; 1792 frames give 40 * 1792 / 44100 dB.
constexpr float kFall1792 = 40.0f * 1792.0f / 44100.0f;
// The first update after a reset covers the interval and the block: 1764 + 4096 frames.
constexpr float kFall5860 = 40.0f * 5860.0f / 44100.0f;
constexpr float kFall4096 = 40.0f * 4096.0f / 44100.0f;

INSTANTIATE_TEST_SUITE_P(
    Readings, MeterFallTest,
    ::testing::Values(
        FallCase{"gain reduction, 1764-frame blocks",
                 kGainRed,
                 1764,
                 6.0f,
                 false,
                 {4.4f, 2.8f, 1.2f, 0.0f}},
        FallCase{"gain reduction, 64-frame blocks",
                 kGainRed,
                 64,
                 6.0f,
                 false,
                 {6.0f - kFall1792, 6.0f - 2 * kFall1792, 6.0f - 3 * kFall1792, 0.0f}},
        // The last step, 0.05 dB, is below the report threshold: reported as the rest value.
        FallCase{
            "gain reduction ends below the threshold", kGainRed, 1764, 1.65f, false, {0.05f, 0.0f}},
        FallCase{
            "detector ends below the threshold", kDetector, 1764, -58.3f, false, {-59.9f, -60.0f}},
        FallCase{"detector, 1764-frame blocks",
                 kDetector,
                 1764,
                 -54.0f,
                 false,
                 {-55.6f, -57.2f, -58.8f, -60.0f}},
        FallCase{"gain reduction right after a reset",
                 kGainRed,
                 4096,
                 12.0f,
                 true,
                 {12.0f - kFall5860, 12.0f - kFall5860 - kFall4096, 0.0f}}));

TEST_F(QuessaTest, DetectorMeterSpansMinus60To0Decibels) {
    plugin->prepare(44100.0, 4096);
    Stereo out(4096);
    block(Stereo(4096), out);
    EXPECT_EQ(QuessaTestView(*plugin).detectorMeter(), -60.0f);
    EXPECT_EQ(plugin->getParameterNormalized(kDetector), 0.0f);
    // A band signal far above full scale reads 0 dB, not more.
    const Stereo loud = sibilant(4096, 44100.0, 5000.0, 8.0f);
    block(loud, out);
    EXPECT_EQ(QuessaTestView(*plugin).detectorMeter(), 0.0f);
    EXPECT_EQ(plugin->getParameterNormalized(kDetector), 1.0f);
    EXPECT_EQ(qvx::testing::displayText(*plugin, kDetector), "0.0");
    // A moderate one reads in between.
    const Stereo moderate = sibilant(4096, 44100.0, 5000.0, 0.05f);
    block(moderate, out);
    block(moderate, out);
    block(moderate, out);
    EXPECT_GT(QuessaTestView(*plugin).detectorMeter(), -60.0f);
    EXPECT_LT(QuessaTestView(*plugin).detectorMeter(), 0.0f);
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
    EXPECT_GT(QuessaTestView(on).gainReductionMeter(), 1.0f); // the core does cut this material
    EXPECT_EQ(QuessaTestView(off).gainReductionMeter(), 0.0f);
    EXPECT_EQ(off.getParameterNormalized(kGainRed), 0.0f);
    EXPECT_GT(QuessaTestView(off).detectorMeter(), -60.0f); // the detector still shows the input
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
    EXPECT_GT(QuessaTestView(*plugin).detectorMeter(), -60.0f);
    EXPECT_GT(plugin->getParameterNormalized(kDetector), 0.0f);
    EXPECT_GT(plugin->getParameterNormalized(kGainRed), 0.0f);
    EXPECT_FALSE(QuessaTestView(*plugin).reportPending());
    EXPECT_TRUE(reports.empty());
}

} // namespace
} // namespace quessa::test
