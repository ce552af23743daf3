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

TEST_P(MeterCadenceTest, UpdatesAfterResetThenEvery40Milliseconds) {
    const CadenceCase& c = GetParam();
    plugin->prepare(44100.0, c.blockFrames);
    std::vector<int32_t> updates;
    for (int32_t b = 0; b < c.blocks; ++b) {
        silentBlocks(c.blockFrames, 1);
        if (plugin->meterCountdown == plugin->meterInterval) {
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
    int32_t blockFrames;
    std::vector<float> reports; // gain-reduction readings reported while falling from 6 dB
};

std::ostream& operator<<(std::ostream& os, const FallCase& c) {
    return os << c.blockFrames << "-frame blocks";
}

class MeterFallTest : public QuessaTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(MeterFallTest, ReadingFallsAt40DecibelsPerSecondAndEndsAtZero) {
    const FallCase& c = GetParam();
    bindHost();
    plugin->prepare(44100.0, c.blockFrames);
    silentBlocks(c.blockFrames, 1); // the update and reports that follow the reset
    // A reading of 6 dB already reported; the core reports no reduction from here on.
    plugin->gainReductionMeter = 6.0f;
    plugin->sentGainReduction = 6.0f;
    reports.clear();
    for (int32_t b = 0; b < 200 && reportsOf(kGainRed).size() < c.reports.size() + 1; ++b) {
        silentBlocks(c.blockFrames, 1);
    }
    const std::vector<float> sent = reportsOf(kGainRed);
    ASSERT_EQ(sent.size(), c.reports.size()); // nothing after the rest value
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_NEAR(sent[i] * 12.0f, c.reports[i], 2e-4f) << "report " << i;
    }
    EXPECT_EQ(sent.back(), 0.0f);
    EXPECT_EQ(plugin->gainReductionMeter, 0.0f);
    EXPECT_EQ(plugin->getParameterNormalized(kGainRed), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, MeterFallTest,
                         ::testing::Values(FallCase{1764, {4.4f, 2.8f, 1.2f, 0.0f}},
                                           // 1792 frames per update: 40 * 1792 / 44100 dB.
                                           FallCase{64,
                                                    {6.0f - 1.6253968f, 6.0f - 2 * 1.6253968f,
                                                     6.0f - 3 * 1.6253968f, 0.0f}}));

TEST_F(QuessaTest, DetectorMeterSpansMinus60To0Decibels) {
    plugin->prepare(44100.0, 4096);
    Stereo out(4096);
    block(Stereo(4096), out);
    EXPECT_EQ(plugin->detectorMeter, -60.0f);
    EXPECT_EQ(plugin->getParameterNormalized(kDetector), 0.0f);
    // A band signal far above full scale reads 0 dB, not more.
    const Stereo loud = sibilant(4096, 44100.0, 5000.0, 8.0f);
    block(loud, out);
    EXPECT_EQ(plugin->detectorMeter, 0.0f);
    EXPECT_EQ(plugin->getParameterNormalized(kDetector), 1.0f);
    EXPECT_EQ(plugin->getParameterDisplay(kDetector), "0.0");
    // A moderate one reads in between.
    const Stereo moderate = sibilant(4096, 44100.0, 5000.0, 0.05f);
    block(moderate, out);
    block(moderate, out);
    block(moderate, out);
    EXPECT_GT(plugin->detectorMeter, -60.0f);
    EXPECT_LT(plugin->detectorMeter, 0.0f);
}

TEST(QuessaMeters, PowerOffHoldsGainReductionAtZero) {
    const Stereo loud = sibilant(4096, 44100.0, 6000.0, 0.8f);
    Quessa on;
    Quessa off;
    off.setParameterNormalized(kPower, 0.0f);
    on.prepare(44100.0, 4096);
    off.prepare(44100.0, 4096);
    for (int i = 0; i < 4; ++i) {
        processBlocks(on, loud, {4096});
        processBlocks(off, loud, {4096});
    }
    EXPECT_GT(on.gainReductionMeter, 1.0f); // the core does cut this material
    EXPECT_EQ(off.gainReductionMeter, 0.0f);
    EXPECT_EQ(off.getParameterNormalized(kGainRed), 0.0f);
    EXPECT_GT(off.detectorMeter, -60.0f); // the detector still shows the input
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

struct HostLinkCase {
    bool effect;
    bool callback;
};

std::ostream& operator<<(std::ostream& os, const HostLinkCase& c) {
    return os << "effect " << c.effect << " callback " << c.callback;
}

class MeterWithoutHostTest : public QuessaTest,
                             public ::testing::WithParamInterface<HostLinkCase> {};

TEST_P(MeterWithoutHostTest, ValuesChangeButNothingIsReported) {
    bindHost();
    if (!GetParam().effect) {
        plugin->effect = nullptr;
    }
    if (!GetParam().callback) {
        plugin->hostCallback = nullptr;
    }
    plugin->prepare(44100.0, 4096);
    Stereo out(4096);
    block(sibilant(4096, 44100.0, 6000.0, 0.8f), out);
    EXPECT_GT(plugin->detectorMeter, -60.0f);
    EXPECT_GT(plugin->getParameterNormalized(kDetector), 0.0f);
    EXPECT_GT(plugin->getParameterNormalized(kGainRed), 0.0f);
    EXPECT_FALSE(plugin->reportPending);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Links, MeterWithoutHostTest,
                         ::testing::Values(HostLinkCase{false, false}, HostLinkCase{true, false},
                                           HostLinkCase{false, true}));

} // namespace
} // namespace quessa::test
