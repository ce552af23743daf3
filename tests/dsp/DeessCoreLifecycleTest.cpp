#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "dsp/DeessCore.h"

namespace quessa {
namespace {

using test::kPi;

struct PrepareCase {
    double rate;
    bool oversample;
    float sampleRate;
    float processRate;
    int32_t lookahead;
};

class Prepare : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(Prepare, SetsRatesAndLookahead) {
    const PrepareCase c = GetParam();
    DeessCore core;
    core.prepare(c.rate, c.oversample);
    EXPECT_EQ(core.sampleRate(), c.sampleRate);
    EXPECT_EQ(core.processRate(), c.processRate);
    EXPECT_EQ(core.lookahead(), c.lookahead);
    EXPECT_EQ(core.oversampleFactor(), c.oversample ? 2 : 1);
    EXPECT_NEAR(core.attackCoeff(), 1.0 - std::exp(-1.0 / (c.processRate * 0.0005)), 1e-6);
}

// Rates of 1000 Hz or less, and NaN, are taken as 44100 Hz.
INSTANTIATE_TEST_SUITE_P(Rates, Prepare,
                         ::testing::Values(PrepareCase{0.0, true, 44100.0f, 88200.0f, 18},
                                           PrepareCase{std::numeric_limits<double>::quiet_NaN(),
                                                       true, 44100.0f, 88200.0f, 18},
                                           PrepareCase{1000.0, true, 44100.0f, 88200.0f, 18},
                                           PrepareCase{-48000.0, true, 44100.0f, 88200.0f, 18},
                                           PrepareCase{48000.0, true, 48000.0f, 96000.0f, 18},
                                           PrepareCase{44100.0, false, 44100.0f, 44100.0f, 9}));

struct ClampCase {
    double rate;
    DeessParams in;
    float frequency;
    float width;
    float range;
};

DeessParams with(float frequency, float width, float range) {
    DeessParams p;
    p.frequency = frequency;
    p.width = width;
    p.range = range;
    return p;
}

class Clamps : public ::testing::TestWithParam<ClampCase> {};

TEST_P(Clamps, KeepParametersInTheirRanges) {
    const ClampCase c = GetParam();
    DeessCore core;
    test::prepareCore(core, c.rate, c.in);
    EXPECT_EQ(core.params().frequency, c.frequency);
    EXPECT_EQ(core.params().width, c.width);
    EXPECT_EQ(core.params().range, c.range);
    EXPECT_EQ(core.bellCoeffs().k, 1.0f / c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Clamps,
    ::testing::Values(ClampCase{44100, with(20000, 1, 12), 19845, 1, 12},
                      ClampCase{44100, with(500, 1, 12), 1000, 1, 12},
                      ClampCase{44100, with(5000, 0.1f, 12), 5000, 0.3f, 12},
                      ClampCase{44100, with(5000, 20, 12), 5000, 12, 12},
                      ClampCase{44100, with(5000, 1, -3), 5000, 1, 0},
                      ClampCase{44100, with(5000, 1, 30), 5000, 1, 24},
                      // The upper limit wins when 0.45 x rate is below 1000 Hz.
                      ClampCase{1500, with(5000, 1, 12), 675, 1, 12},
                      // NaN falls to the lower bound: it never reaches a tangent or a division.
                      ClampCase{44100, with(std::nanf(""), std::nanf(""), std::nanf("")), 1000,
                                0.3f, 0}));

TEST(RateChange, RederivesTheStoredParametersForTheNewRate) {
    // Parameters applied at 96 kHz, then the rate drops to 44.1 kHz: the frequency is
    // clamped again and the release and knee follow, exactly as for a core set up afresh.
    DeessParams p;
    p.frequency = 30000.0f;
    p.release = 120.0f;
    p.threshold = -31.0f;
    DeessCore moved;
    test::prepareCore(moved, 96000.0, p);
    ASSERT_EQ(moved.params().frequency, 30000.0f);
    moved.prepare(44100.0, true);
    DeessCore fresh;
    test::prepareCore(fresh, 44100.0, p);
    EXPECT_EQ(moved.params().frequency, 19845.0f);
    EXPECT_EQ(moved.releaseCoeff(), fresh.releaseCoeff());
    EXPECT_EQ(moved.logBandFrequency(), fresh.logBandFrequency());
    EXPECT_EQ(moved.detectorCoeffs().a1, fresh.detectorCoeffs().a1);
    // The knee (threshold) and the glide's rate show in the sound: material around the
    // threshold, then a frequency move that glides, come out of both alike.
    const std::vector<float> x =
        test::tones({{7000, 0.05}, {9000, 0.03}, {200, 0.3}}, 44100.0, 3000);
    const test::Stereo before = test::runCore(moved, {x, x});
    EXPECT_EQ(before.left, test::runCore(fresh, {x, x}).left);
    DeessParams lower = p;
    lower.frequency = 6000.0f;
    moved.applyParams(lower);
    fresh.applyParams(lower);
    const test::Stereo gliding = test::runCore(moved, {x, x});
    EXPECT_FALSE(moved.isSettled()) << "still gliding";
    EXPECT_EQ(gliding.left, test::runCore(fresh, {x, x}).left);
    EXPECT_GT(moved.takeGainReductionPeak(), 0.0f) << "the knee was reached";
}

TEST(Reset, RestartsExactlyLikeAFreshCore) {
    // A core stopped mid-cut, mid-glide, mid-crossfade and between cadence boundaries, then
    // reset, must continue bit for bit like a core that never ran.
    const double rate = 44100.0;
    DeessParams first;
    first.threshold = -40.0f;
    DeessParams second = first;
    second.frequency = 8000.0f;
    second.shape = 0;
    second.listen = 1;
    second.output = 6.0f;
    const std::vector<float> hot = test::tones({{6000, 0.7}, {200, 0.3}}, rate, 1037);
    DeessCore used;
    test::prepareCore(used, rate, first);
    test::runCore(used, {hot, hot}, 100);
    used.applyParams(second);
    test::runCore(used, {hot, hot}, 37);
    ASSERT_LT(used.gain(), 0.9f);
    ASSERT_FALSE(used.isSettled());
    used.applyParams(second);
    used.reset();

    DeessCore fresh;
    test::prepareCore(fresh, rate, second);
    EXPECT_TRUE(used.isSettled());
    // The shelf is tuned for no cut, although the last gain target was a cut.
    EXPECT_EQ(used.shelfCoeffs().a1, fresh.shelfCoeffs().a1);
    EXPECT_EQ(used.shelfCoeffs().a2, fresh.shelfCoeffs().a2);
    EXPECT_EQ(used.shelfCoeffs().a3, fresh.shelfCoeffs().a3);
    EXPECT_EQ(used.takeDetectorPeak(), 0.0f);
    EXPECT_EQ(used.takeGainReductionPeak(), 0.0f);
    const std::vector<float> next = test::tones({{7000, 0.5}, {300, 0.2}}, rate, 700);
    const test::Stereo a = test::runCore(used, {next, hot});
    const test::Stereo b = test::runCore(fresh, {next, hot});
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// isSettled() watches the smoothers: a change of a smoothed parameter unsettles the core at
// once (before the next coefficient update has even picked it up), keeps it unsettled while
// the smoother moves, and the core settles again once a step no longer moves anything.
struct SmoothedChange {
    const char* name;
    void (*change)(DeessParams&);
};

void PrintTo(const SmoothedChange& c, std::ostream* os) {
    *os << c.name;
}

class SettledAfter : public ::testing::TestWithParam<SmoothedChange> {};

TEST_P(SettledAfter, ASmoothedChangeUnsettlesUntilTheSmootherRests) {
    DeessParams p;
    p.threshold = 0.0f;
    DeessCore core;
    test::prepareCore(core, 44100.0, p);
    ASSERT_TRUE(core.isSettled());
    GetParam().change(p);
    core.applyParams(p);
    EXPECT_FALSE(core.isSettled()) << "right after the change";
    std::vector<float> block(128);
    float* b = block.data();
    core.process(b, b, b, b, 16);
    EXPECT_FALSE(core.isSettled()) << "while gliding";
    int blocks = 0;
    while (!core.isSettled() && blocks < 1000) {
        core.process(b, b, b, b, 128);
        ++blocks;
    }
    EXPECT_TRUE(core.isSettled());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SettledAfter,
    ::testing::Values(SmoothedChange{"Frequency", [](DeessParams& p) { p.frequency = 8000.0f; }},
                      SmoothedChange{"Output", [](DeessParams& p) { p.output = -6.0f; }},
                      SmoothedChange{"ListenDelta", [](DeessParams& p) { p.listen = 1; }},
                      SmoothedChange{"ListenDetector", [](DeessParams& p) { p.listen = 2; }},
                      SmoothedChange{"Shape", [](DeessParams& p) { p.shape = 0; }}),
    [](const ::testing::TestParamInfo<SmoothedChange>& info) { return info.param.name; });

struct TuningCase {
    double rate;
    float frequency;
    float cutOffset;
    double cutFrequency;
};

class Tuning : public ::testing::TestWithParam<TuningCase> {};

TEST_P(Tuning, CutFollowsTheOffsetWithinTheLimitAndTheDetectorTheBand) {
    const TuningCase c = GetParam();
    DeessParams p;
    p.frequency = c.frequency;
    p.cutOffset = c.cutOffset;
    DeessCore core;
    test::prepareCore(core, c.rate, p);
    const double processRate = 2.0 * c.rate;
    const double g1 = core.detectorCoeffs().a2 / core.detectorCoeffs().a1;
    EXPECT_NEAR(g1 / std::tan(kPi * c.frequency / processRate), 1.0, 2e-6);
    // The bell and the shelf share the cut frequency's g = a2 / a1.
    const double cutG = core.bellCoeffs().a2 / core.bellCoeffs().a1;
    EXPECT_NEAR(cutG / std::tan(kPi * c.cutFrequency / processRate), 1.0, 2e-6);
    // The shelf is tuned for no cut after a reset, the bell by its width.
    EXPECT_NEAR(core.shelfCoeffs().a2 / core.shelfCoeffs().a1 / cutG, 1.0f, 1e-6f);
    EXPECT_EQ(core.bellCoeffs().k, 1.0f);
    EXPECT_EQ(core.logBandFrequency(), std::log(core.params().frequency));
}

INSTANTIATE_TEST_SUITE_P(Cases, Tuning,
                         ::testing::Values(TuningCase{48000, 14000, 12, 21600},
                                           TuningCase{44100, 1000, -12, 500},
                                           TuningCase{44100, 5000, 0, 5000},
                                           TuningCase{44100, 4000, 7, 5993.2284}));

// A core just reset at 44.1 kHz with the default parameters.
class Cadence : public ::testing::Test {
protected:
    void SetUp() override { test::prepareCore(core, 44100.0, params); }

    void run(int32_t frames) { runSilence(core, frames); }
    static void runSilence(DeessCore& c, int32_t frames) {
        std::vector<float> buffer(static_cast<size_t>(frames));
        c.process(buffer.data(), buffer.data(), buffer.data(), buffer.data(), frames);
    }

    // The band frequency (ln) after `updates` coefficient updates toward `frequency` from a
    // reset: a reset core makes an update in its first frame and every 16 frames after.
    float afterUpdates(float frequency, int updates) {
        DeessCore reference;
        test::prepareCore(reference, 44100.0, params);
        DeessParams p = params;
        p.frequency = frequency;
        reference.applyParams(p);
        runSilence(reference, 16 * (updates - 1) + 1);
        return reference.logBandFrequency();
    }

    DeessParams params;
    DeessCore core;
};

TEST_F(Cadence, SixteenSingleFramesMakeOneUpdate) {
    DeessParams p = params;
    p.frequency = 10000.0f;
    core.applyParams(p);
    for (int i = 0; i < 16; ++i) {
        run(1);
    }
    EXPECT_EQ(core.logBandFrequency(), afterUpdates(10000.0f, 1));
    run(1); // the next frame starts the next interval with an update
    EXPECT_EQ(core.logBandFrequency(), afterUpdates(10000.0f, 2));
}

TEST_F(Cadence, SeventeenFramesMakeTwoUpdates) {
    DeessParams p = params;
    p.frequency = 10000.0f;
    core.applyParams(p);
    run(17);
    EXPECT_EQ(core.logBandFrequency(), afterUpdates(10000.0f, 2));
    run(15); // the second interval runs to its end without another update
    EXPECT_EQ(core.logBandFrequency(), afterUpdates(10000.0f, 2));
    run(1);
    EXPECT_EQ(core.logBandFrequency(), afterUpdates(10000.0f, 3));
}

TEST_F(Cadence, ChangesReachTheFiltersAtTheNextBoundary) {
    run(5);
    DeessParams p = params;
    p.width = 4.0f;
    p.cutOffset = 12.0f;
    p.output = 6.0f;
    core.applyParams(p);
    const SvfCoeffs bell = core.bellCoeffs();
    run(11); // frames 5 to 15 still use the old values
    EXPECT_EQ(core.bellCoeffs().k, 1.0f);
    EXPECT_EQ(core.bellCoeffs().a1, bell.a1);
    EXPECT_EQ(core.bellCoeffs().a2, bell.a2);
    EXPECT_EQ(core.outputGainTarget(), 1.0f);
    EXPECT_EQ(core.outputGain(), 1.0f);
    run(1);
    EXPECT_EQ(core.bellCoeffs().k, 0.25f);
    EXPECT_NEAR(core.bellCoeffs().a2 / core.bellCoeffs().a1 / std::tan(kPi * 10000.0 / 88200.0),
                1.0, 2e-6);
    EXPECT_EQ(core.outputGainTarget(), std::pow(10.0f, 6.0f * 0.05f));
    EXPECT_GT(core.outputGain(), 1.0f) << "the output gain glides toward it";
}

// Skipped frames keep the phase of the two update cadences (gain every 8 processing frames,
// coefficients every 16 host frames): after a skip the core sounds exactly like one that
// processed the same silence. Sibilant material that is cut shows the gain updates' phase, a
// frequency move that glides the coefficient updates' phase.
class SkipFrames : public ::testing::Test {
protected:
    static test::Stereo afterwards(DeessCore& core) {
        DeessParams p;
        p.frequency = 7000.0f;
        p.threshold = -40.0f;
        core.applyParams(p);
        const std::vector<float> x = test::tones({{6500, 0.4}, {300, 0.2}}, 48000.0, 300);
        return test::runCore(core, {x, x});
    }
    static test::Stereo processed(bool oversample, int64_t frames) {
        DeessCore core;
        test::prepareCore(core, 48000.0, DeessParams{}, oversample);
        runSilence(core, frames);
        return afterwards(core);
    }
    static test::Stereo skipped(bool oversample, int64_t before, int64_t n) {
        DeessCore core;
        test::prepareCore(core, 48000.0, DeessParams{}, oversample);
        runSilence(core, before);
        core.skipFrames(n);
        return afterwards(core);
    }
    static void runSilence(DeessCore& core, int64_t frames) {
        std::vector<float> silence(static_cast<size_t>(frames) + 1);
        float* s = silence.data();
        core.process(s, s, s, s, static_cast<int32_t>(frames));
    }
};

TEST_F(SkipFrames, KeepsThePhaseOfProcessedFrames) {
    const int64_t befores[] = {0, 1, 7, 21};
    const int64_t skips[] = {0, 1, 3, 5, 8, 16, 37, 1000};
    for (bool oversample : {true, false}) {
        for (int64_t before : befores) {
            for (int64_t n : skips) {
                const test::Stereo a = processed(oversample, before + n);
                const test::Stereo b = skipped(oversample, before, n);
                ASSERT_EQ(a.left, b.left)
                    << before << " + " << n << (oversample ? " oversampled" : "");
                ASSERT_EQ(a.right, b.right)
                    << before << " + " << n << (oversample ? " oversampled" : "");
            }
            // The comparison sees the phase: one frame more or less sounds different.
            EXPECT_NE(processed(oversample, before + 4).left, skipped(oversample, before, 5).left)
                << before << (oversample ? " oversampled" : "");
        }
    }
    // Hours of silence keep the phase too: 2^40 frames are whole intervals of both cadences.
    EXPECT_EQ(processed(true, 5).left, skipped(true, 0, (int64_t{1} << 40) + 5).left);
    EXPECT_EQ(processed(false, 5).left, skipped(false, 0, (int64_t{1} << 40) + 5).left);
}

// One coefficient update: 16 host frames of silence from an update boundary.
void oneUpdate(DeessCore& core) {
    std::vector<float> silence(16);
    float* s = silence.data();
    core.process(s, s, s, s, 16);
}

TEST(FrequencyGlide, ApproachesExponentiallyAndRestsWhereFloatStops) {
    // At 44.1 kHz each update covers 1 - exp(-16/882) of the remaining distance in ln f.
    DeessCore core;
    test::prepareCore(core, 44100.0, DeessParams{});
    DeessParams p;
    p.frequency = 10000.0f;
    core.applyParams(p);
    const double target = std::log(10000.0);
    const double keep = std::exp(-16.0 / 882.0);
    double distance = target - core.logBandFrequency();
    for (int k = 0; k < 100; ++k) {
        oneUpdate(core);
        const double next = target - core.logBandFrequency();
        ASSERT_NEAR(next / distance, keep, 1e-4) << "update " << k;
        distance = next;
        // The filters follow the gliding frequency, not the target.
        const double g = std::tan(kPi * std::exp(core.logBandFrequency()) / 88200.0);
        ASSERT_NEAR(core.detectorCoeffs().a2 / core.detectorCoeffs().a1 / g, 1.0, 2e-6);
        ASSERT_NEAR(core.bellCoeffs().a2 / core.bellCoeffs().a1 / g, 1.0, 2e-6);
    }
    EXPECT_FALSE(core.isSettled());
    float previous = core.logBandFrequency();
    int updates = 100;
    for (; updates < 3000; ++updates) {
        oneUpdate(core);
        if (core.logBandFrequency() == previous) {
            break;
        }
        previous = core.logBandFrequency();
    }
    ASSERT_LT(updates, 3000) << "the glide comes to rest";
    // One step there is below half an ulp while still outside the snap window, so the
    // glide rests a few ulps short of the target, and that counts as settled.
    const float gap = std::log(10000.0f) - core.logBandFrequency();
    EXPECT_GT(gap, 0.00001f);
    EXPECT_LT(gap, 0.00003f);
    EXPECT_TRUE(core.isSettled());
}

TEST(FrequencyGlide, SnapsToTheTargetWhereTheStepStillResolves) {
    // At an 8 kHz host rate each update covers about 9.5 % of the distance, so the steps stay
    // resolvable until the snap window and the glide ends exactly on ln(frequency).
    DeessParams p;
    p.frequency = 1000.0f;
    DeessCore core;
    test::prepareCore(core, 8000.0, p);
    p.frequency = 3000.0f;
    core.applyParams(p);
    const float target = std::log(3000.0f);
    int updates = 0;
    while (core.logBandFrequency() != target && updates < 1000) {
        oneUpdate(core);
        ++updates;
        if (core.logBandFrequency() != target) {
            EXPECT_GE(std::fabs(target - core.logBandFrequency()), 0.00001f);
        }
    }
    EXPECT_LT(updates, 200);
    EXPECT_EQ(core.logBandFrequency(), target);
    EXPECT_TRUE(core.isSettled());
}

} // namespace
} // namespace quessa
