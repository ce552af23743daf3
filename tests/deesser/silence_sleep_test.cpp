// Silence sleep: when the plug-in falls asleep, what a skipped block does, what wakes it,
// and that sleeping is inaudible.
#include "QuessaHarness.h"
#include "QuessaTestView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace quessa::test {
namespace {

struct HangoverCase {
    double rate;
    float releaseMs;
    int32_t expected;
    int32_t tolerance;
};

std::ostream& operator<<(std::ostream& os, const HangoverCase& c) {
    return os << c.rate << " Hz, " << c.releaseMs << " ms";
}

class HangoverTest : public QuessaTest, public ::testing::WithParamInterface<HangoverCase> {};

TEST_P(HangoverTest, CoversTheReleaseTailPlusTheLatency) {
    const HangoverCase& c = GetParam();
    setPlain(kRelease, c.releaseMs);
    plugin->prepare(c.rate, 128);
    silentBlocks(128, 1);
    EXPECT_NEAR(QuessaTestView(*plugin).hangover(), c.expected, c.tolerance);
    // Within a frame of the release tail worked out in double precision from the core's
    // coefficient: frames for an envelope of 4.0 to fall to 1e-10, never below 8152, plus
    // the 40-frame latency.
    const double tail = std::ceil(
        std::log(1e-10 / 4.0) /
        std::log(1.0 - static_cast<double>(QuessaTestView(*plugin).core().releaseCoeff())) /
        QuessaTestView(*plugin).core().oversampleFactor());
    EXPECT_NEAR(QuessaTestView(*plugin).hangover(), std::max(tail, 8152.0) + 40.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Releases, HangoverTest,
                         ::testing::Values(HangoverCase{8000.0, 10.0f, 8192, 0},
                                           HangoverCase{8000.0, 40.0f, 8192, 0},
                                           HangoverCase{8000.0, 100.0f, 19571, 100},
                                           HangoverCase{44100.0, 10.0f, 10806, 100},
                                           HangoverCase{44100.0, 55.0f, 59250, 100},
                                           HangoverCase{48000.0, 100.0f, 117188, 100},
                                           HangoverCase{44100.0, 250.0f, 269100, 400}));

// At 8000 Hz with a 10 ms release the hangover is 8192 frames: 32 blocks of 256.
class AsleepTest : public QuessaTest {
protected:
    static constexpr int32_t kBlock = 256;
    void SetUp() override {
        QuessaTest::SetUp();
        setPlain(kRelease, 10.0f);
        plugin->prepare(8000.0, kBlock);
    }
    void fallAsleep() {
        silentBlocks(kBlock, 31);
        ASSERT_FALSE(QuessaTestView(*plugin).asleep());
        silentBlocks(kBlock, 1);
        ASSERT_TRUE(QuessaTestView(*plugin).asleep());
        ASSERT_EQ(QuessaTestView(*plugin).skippedSamples(), 0);
    }
};

TEST_F(AsleepTest, AfterTheHangoverSilentBlocksAreSkippedWithZeros) {
    bindHost();
    fallAsleep();
    QuessaTestView(*plugin).gainReductionMeter() =
        3.0f; // a reading left over: it must still fall to 0
    QuessaTestView(*plugin).sentGainReduction() = 3.0f;
    reports.clear();
    const int32_t coefficientPhase = QuessaTestView(*plugin).coreView().coefficientCountdown();
    Stereo in(kBlock);
    for (int32_t b = 0; b < 20; ++b) {
        Stereo out(kBlock, 1.0f);
        block(in, out);
        for (int32_t i = 0; i < kBlock; ++i) {
            ASSERT_EQ(out.left[static_cast<size_t>(i)], 0.0f);
            ASSERT_EQ(out.right[static_cast<size_t>(i)], 0.0f);
        }
    }
    EXPECT_TRUE(QuessaTestView(*plugin).asleep());
    EXPECT_EQ(QuessaTestView(*plugin).skippedSamples(), 20 * kBlock);
    EXPECT_EQ(QuessaTestView(*plugin).coreView().coefficientCountdown(),
              coefficientPhase); // the core did not run
    EXPECT_EQ(QuessaTestView(*plugin).gainReductionMeter(), 0.0f);
    ASSERT_FALSE(reportsOf(kGainRed).empty());
    EXPECT_EQ(reportsOf(kGainRed).back(), 0.0f);
}

struct WakeCase {
    const char* what;
    int32_t channel;       // a non-zero input sample in this channel, or -1
    int32_t frame;         // at this frame
    int32_t parameter;     // a parameter moved before the block, or -1
    float value;           // its new normalized value
    bool processed;        // the block ran through the core
    bool asleepAfterwards; // the plug-in sleeps again at the end of the block
};

std::ostream& operator<<(std::ostream& os, const WakeCase& c) {
    return os << c.what;
}

class WakeTest : public AsleepTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakeTest, SoundOrAnAudibleParameterWakes) {
    const WakeCase& c = GetParam();
    fallAsleep();
    silentBlocks(kBlock, 3);
    ASSERT_EQ(QuessaTestView(*plugin).skippedSamples(), 3 * kBlock);
    Stereo in(kBlock);
    if (c.channel == 0) {
        in.left[static_cast<size_t>(c.frame)] = 1e-20f;
    } else if (c.channel == 1) {
        in.right[static_cast<size_t>(c.frame)] = -0.5f;
    }
    if (c.parameter >= 0) {
        plugin->setParameterNormalized(c.parameter, c.value);
    }
    Stereo out(kBlock);
    block(in, out);
    EXPECT_EQ(QuessaTestView(*plugin).skippedSamples(), c.processed ? 0 : 4 * kBlock);
    EXPECT_EQ(QuessaTestView(*plugin).asleep(), c.asleepAfterwards);
    if (c.channel >= 0) {
        EXPECT_EQ(QuessaTestView(*plugin).quietSamples(), 0); // the quiet run starts again
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wakers, WakeTest,
    ::testing::Values(WakeCase{"left sample", 0, 200, -1, 0.0f, true, false},
                      WakeCase{"right sample", 1, 3, -1, 0.0f, true, false},
                      WakeCase{"first frame", 0, 0, -1, 0.0f, true, false},
                      // Still quiet and settled: asleep again at the end of the block.
                      WakeCase{"threshold", -1, 0, kThreshold, 0.8f, true, true},
                      // Its 80-frame ramp ends within the block, which is quiet again.
                      WakeCase{"power off", -1, 0, kPower, 0.0f, true, true},
                      WakeCase{"gain reduction meter", -1, 0, kGainRed, 0.5f, false, true},
                      WakeCase{"detector meter", -1, 0, kDetector, 0.5f, false, true}));

TEST_F(AsleepTest, ResetWhileAsleepWakesWithoutHandingOverSkippedFrames) {
    fallAsleep();
    silentBlocks(100, 3); // 300 frames skipped: not a whole number of 16-frame cycles
    ASSERT_EQ(QuessaTestView(*plugin).skippedSamples(), 300);
    plugin->reset();
    EXPECT_FALSE(QuessaTestView(*plugin).asleep());
    EXPECT_EQ(QuessaTestView(*plugin).skippedSamples(), 0);
    EXPECT_EQ(QuessaTestView(*plugin).quietSamples(), 0);
    silentBlocks(100, 1);

    TestedQuessa fresh;
    fresh.setParameterNormalized(kRelease, plugin->getParameterNormalized(kRelease));
    fresh.prepare(8000.0, 100);
    Stereo in(100), out(100);
    processBlock(fresh, in.left.data(), in.right.data(), out.left.data(), out.right.data(), 100);
    EXPECT_EQ(QuessaTestView(*plugin).coreView().coefficientCountdown(),
              QuessaTestView(fresh).coreView().coefficientCountdown());
    EXPECT_EQ(QuessaTestView(*plugin).coreView().gainCountdown(),
              QuessaTestView(fresh).coreView().gainCountdown());
}

// A host may write a parameter from its automation callback, in the middle of a block. The
// plug-in falls asleep with the values its core was given at the start of the block, so a
// value written during the block in which it falls asleep still wakes it at the next block,
// and the core settles on that value before the plug-in sleeps again: the sound after the
// silence comes out as from an instance that never slept.
TEST(QuessaSleepSnapshot, AValueWrittenWhileFallingAsleepWakesTheNextBlock) {
    constexpr float kLouder = 0.75f; // "output" +6 dB
    struct Instance {
        TestedQuessa plugin;
        qvx::testing::RecordingHostLink host;
    };
    Instance sleeper;
    Instance awake;
    for (Instance* i : {&sleeper, &awake}) {
        i->plugin.setParameterNormalized(kRelease,
                                         i->plugin.parameter(kRelease).toNormalized(10.0f));
        i->plugin.prepare(8000.0, 8192); // a hangover of 8192 frames
        TestedQuessa* plugin = &i->plugin;
        i->host.onReport = [plugin](int32_t index, float) {
            if (index == kDetector) {
                plugin->setParameterNormalized(kOutput, kLouder);
            }
        };
        i->plugin.linkHost(&i->host);
    }

    const size_t silence = 8192 + 256 + 30000;
    Stereo in(silence);
    const Stereo burst = sibilant(2000, 8000.0, 3000.0, 0.3f);
    in.left.insert(in.left.end(), burst.left.begin(), burst.left.end());
    in.right.insert(in.right.end(), burst.right.begin(), burst.right.end());
    Stereo out(in.frames());
    Stereo ref(in.frames());
    bool sleptAgain = false;
    size_t pos = 0;
    for (size_t b = 0; pos < in.frames(); ++b) {
        const int32_t n =
            b == 0 ? 8192 : static_cast<int32_t>(std::min<size_t>(256, in.frames() - pos));
        processBlock(sleeper.plugin, &in.left[pos], &in.right[pos], &out.left[pos], &out.right[pos],
                     n);
        processBlock(awake.plugin, &in.left[pos], &in.right[pos], &ref.left[pos], &ref.right[pos],
                     n);
        QuessaTestView(awake.plugin).asleep() = false; // the reference never skips a block
        if (b == 0) {
            // The meter report after the reset raised "output" during this block.
            ASSERT_EQ(sleeper.plugin.getParameterNormalized(kOutput), kLouder);
            ASSERT_TRUE(QuessaTestView(sleeper.plugin).asleep());
        } else if (b == 1) {
            EXPECT_FALSE(QuessaTestView(sleeper.plugin).asleep());
            EXPECT_EQ(QuessaTestView(sleeper.plugin).skippedSamples(),
                      0); // processed: the core takes the value
        } else {
            sleptAgain = sleptAgain || QuessaTestView(sleeper.plugin).skippedSamples() > 0;
        }
        pos += static_cast<size_t>(n);
    }
    EXPECT_TRUE(sleptAgain);
    float worst = 0.0f;
    float loudest = 0.0f;
    for (size_t i = 0; i < in.frames(); ++i) {
        worst = std::max(
            {worst, std::fabs(out.left[i] - ref.left[i]), std::fabs(out.right[i] - ref.right[i])});
        loudest = std::max(loudest, std::fabs(ref.left[i]));
    }
    EXPECT_LE(worst, 1e-6f);
    EXPECT_GT(loudest, 0.1f);
}

struct ReleaseChangeCase {
    float fromMs;
    float toMs;
    bool runRestarts;
};

std::ostream& operator<<(std::ostream& os, const ReleaseChangeCase& c) {
    return os << c.fromMs << " ms -> " << c.toMs << " ms";
}

class ReleaseChangeTest : public QuessaTest,
                          public ::testing::WithParamInterface<ReleaseChangeCase> {};

TEST_P(ReleaseChangeTest, OnlyALongerHangoverRestartsTheQuietRun) {
    const ReleaseChangeCase& c = GetParam();
    setPlain(kRelease, c.fromMs);
    plugin->prepare(8000.0, 256);
    // The first block lengthens the hangover from its prepared 8192 frames: a fresh run.
    silentBlocks(256, 11);
    ASSERT_EQ(QuessaTestView(*plugin).quietSamples(), 2560);
    const int32_t before = QuessaTestView(*plugin).hangover();
    setPlain(kRelease, c.toMs);
    silentBlocks(256, 1);
    EXPECT_EQ(QuessaTestView(*plugin).hangover() > before, c.runRestarts);
    EXPECT_EQ(QuessaTestView(*plugin).quietSamples(), c.runRestarts ? 0 : 2816);
}

INSTANTIATE_TEST_SUITE_P(Releases, ReleaseChangeTest,
                         ::testing::Values(ReleaseChangeCase{100.0f, 250.0f, true},
                                           ReleaseChangeCase{250.0f, 100.0f, false}));

TEST_F(QuessaTest, NoBlockIsQuietWhilePowerMoves) {
    setPlain(kRelease, 10.0f);
    plugin->prepare(8000.0, 64); // a switch takes 80 frames
    silentBlocks(64, 2);
    ASSERT_EQ(QuessaTestView(*plugin).quietSamples(), 128);
    plugin->setParameterNormalized(kPower, 0.0f);
    silentBlocks(64, 1);
    EXPECT_EQ(QuessaTestView(*plugin).quietSamples(), 0);
    silentBlocks(64, 1); // the ramp ends in this block
    EXPECT_EQ(QuessaTestView(*plugin).powerMix(), 0.0f);
    EXPECT_EQ(QuessaTestView(*plugin).quietSamples(), 64);
}

struct SilenceCase {
    const char* what;
    float left;  // value of frame 5 of the left channel; the rest is zero
    float right; // value of frame 9 of the right channel
    bool silent;
};

std::ostream& operator<<(std::ostream& os, const SilenceCase& c) {
    return os << c.what;
}

class SilenceScanTest : public QuessaTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceScanTest, OnlyExactZerosAreSilence) {
    const SilenceCase& c = GetParam();
    setPlain(kRelease, 10.0f); // the hangover stays at 8192 frames
    plugin->prepare(8000.0, 64);
    Stereo in(64);
    in.left[5] = c.left;
    in.right[9] = c.right;
    Stereo out(64);
    block(in, out);
    EXPECT_EQ(QuessaTestView(*plugin).quietSamples(), c.silent ? 64 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SilenceScanTest,
    ::testing::Values(SilenceCase{"zeros", 0.0f, 0.0f, true},
                      SilenceCase{"negative zeros", -0.0f, -0.0f, true},
                      SilenceCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f, false},
                      SilenceCase{"tiny right", 0.0f, 1e-30f, false}));

// Speech-like bursts separated by silences longer than the hangover, processed by one
// instance that sleeps and one that is kept awake.
struct InaudibleCase {
    double rate;
    float releaseMs;
    double sibilantHz;
    size_t burstFrames;
    size_t gapFrames;
    int bursts;
    bool moveOutputInGap; // change "output" in the middle of each silence
};

std::ostream& operator<<(std::ostream& os, const InaudibleCase& c) {
    return os << c.rate << " Hz, " << c.releaseMs << " ms";
}

Stereo speechBursts(const InaudibleCase& c) {
    const size_t period = c.burstFrames + c.gapFrames;
    Stereo s(period * static_cast<size_t>(c.bursts) + c.burstFrames);
    for (int b = 0; b <= c.bursts; ++b) {
        const Stereo burst =
            sibilant(c.burstFrames, c.rate, c.sibilantHz, 0.6f, 11u + static_cast<uint32_t>(b));
        const size_t start = period * static_cast<size_t>(b);
        for (size_t i = 0; i < c.burstFrames; ++i) {
            // A Hann envelope: the burst fades in and out like a syllable.
            const double w = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) /
                                                  static_cast<double>(c.burstFrames - 1));
            s.left[start + i] = static_cast<float>(w) * burst.left[i];
            s.right[start + i] = static_cast<float>(w) * burst.right[i];
        }
    }
    return s;
}

class SleepInaudibleTest : public ::testing::TestWithParam<InaudibleCase> {};

TEST_P(SleepInaudibleTest, OutputMatchesAnInstanceThatNeverSleeps) {
    const InaudibleCase& c = GetParam();
    const Stereo in = speechBursts(c);
    TestedQuessa sleeper;
    TestedQuessa awake;
    for (TestedQuessa* q : {&sleeper, &awake}) {
        q->setParameterNormalized(kRelease, q->parameter(kRelease).toNormalized(c.releaseMs));
        q->prepare(c.rate, 512);
    }
    const std::vector<int32_t> sizes = {256, 100, 37, 512, 128, 1, 300};
    const size_t period = c.burstFrames + c.gapFrames;

    int skipped = 0;
    int wokeAfterSkip = 0;
    Stereo out(in.frames());
    Stereo ref(in.frames());
    size_t nextMove = c.burstFrames + c.gapFrames / 2; // the middle of the first silence
    size_t pos = 0;
    for (size_t b = 0; pos < in.frames(); ++b) {
        const int32_t n = static_cast<int32_t>(
            std::min<size_t>(static_cast<size_t>(sizes[b % sizes.size()]), in.frames() - pos));
        if (c.moveOutputInGap && pos >= nextMove) {
            const float output = sleeper.getParameterNormalized(kOutput) > 0.5f ? 0.4f : 0.6f;
            sleeper.setParameterNormalized(kOutput, output);
            awake.setParameterNormalized(kOutput, output);
            nextMove += period;
        }
        const bool wasSkipping = QuessaTestView(sleeper).skippedSamples() > 0;
        processBlock(sleeper, &in.left[pos], &in.right[pos], &out.left[pos], &out.right[pos], n);
        processBlock(awake, &in.left[pos], &in.right[pos], &ref.left[pos], &ref.right[pos], n);
        QuessaTestView(awake).asleep() = false; // the reference never skips a block

        if (QuessaTestView(sleeper).skippedSamples() > 0) {
            ++skipped;
        } else {
            wokeAfterSkip += wasSkipping ? 1 : 0;
            // After a processed block the update cadences are those of the uninterrupted run.
            ASSERT_EQ(QuessaTestView(sleeper).coreView().gainCountdown(),
                      QuessaTestView(awake).coreView().gainCountdown())
                << "at " << pos;
            ASSERT_EQ(QuessaTestView(sleeper).coreView().coefficientCountdown(),
                      QuessaTestView(awake).coreView().coefficientCountdown())
                << "at " << pos;
        }
        pos += static_cast<size_t>(n);
    }
    // The premise: the instance did sleep and wake.
    EXPECT_GT(skipped, 0);
    EXPECT_GE(wokeAfterSkip, c.bursts);

    float worst = 0.0f;
    for (size_t i = 0; i < in.frames(); ++i) {
        worst = std::max(worst, std::fabs(out.left[i] - ref.left[i]));
        worst = std::max(worst, std::fabs(out.right[i] - ref.right[i]));
    }
    EXPECT_LE(worst, 1e-6f);
    // And the material is de-essed, so the comparison covers the cut.
    float loudest = 0.0f;
    for (size_t i = 0; i < in.frames(); ++i) {
        loudest = std::max(loudest, std::fabs(ref.left[i]));
    }
    EXPECT_GT(loudest, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(
    Material, SleepInaudibleTest,
    ::testing::Values(InaudibleCase{8000.0, 10.0f, 3000.0, 1500, 11000, 3, false},
                      InaudibleCase{8000.0, 30.0f, 3300.0, 1200, 24000, 2, true},
                      InaudibleCase{44100.0, 10.0f, 6500.0, 4000, 13000, 2, false}));

} // namespace
} // namespace quessa::test
