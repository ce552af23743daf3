#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "dsp/DeessCore.h"
#include "dsp/DeessCoreTestView.h"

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
    EXPECT_EQ(DeessCoreTestView(core).sampleRate(), c.sampleRate);
    EXPECT_EQ(DeessCoreTestView(core).processRate(), c.processRate);
    EXPECT_EQ(DeessCoreTestView(core).lookahead(), c.lookahead);
    EXPECT_EQ(core.oversampleFactor(), c.oversample ? 2 : 1);
    EXPECT_NEAR(DeessCoreTestView(core).attackCoeff(),
                1.0 - std::exp(-1.0 / (c.processRate * 0.0005)), 1e-6);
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
    EXPECT_EQ(DeessCoreTestView(core).params().frequency, c.frequency);
    EXPECT_EQ(DeessCoreTestView(core).params().width, c.width);
    EXPECT_EQ(DeessCoreTestView(core).params().range, c.range);
    EXPECT_EQ(DeessCoreTestView(core).bellCoeffs().k, 1.0f / c.width);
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
    ASSERT_EQ(DeessCoreTestView(moved).params().frequency, 30000.0f);
    moved.prepare(44100.0, true);
    DeessCore fresh;
    test::prepareCore(fresh, 44100.0, p);
    EXPECT_EQ(DeessCoreTestView(moved).params().frequency, 19845.0f);
    EXPECT_EQ(moved.releaseCoeff(), fresh.releaseCoeff());
    EXPECT_EQ(DeessCoreTestView(moved).kneeStart(), DeessCoreTestView(fresh).kneeStart());
    EXPECT_EQ(DeessCoreTestView(moved).logFrequency(), DeessCoreTestView(fresh).logFrequency());
    EXPECT_EQ(DeessCoreTestView(moved).detectorCoeffs().a1,
              DeessCoreTestView(fresh).detectorCoeffs().a1);
    EXPECT_EQ(DeessCoreTestView(moved).frequencyCoeff(), DeessCoreTestView(fresh).frequencyCoeff());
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
    EXPECT_EQ(DeessCoreTestView(used).shelfCoeffs().a1, DeessCoreTestView(fresh).shelfCoeffs().a1);
    EXPECT_EQ(DeessCoreTestView(used).shelfCoeffs().a2, DeessCoreTestView(fresh).shelfCoeffs().a2);
    EXPECT_EQ(DeessCoreTestView(used).shelfCoeffs().a3, DeessCoreTestView(fresh).shelfCoeffs().a3);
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
    const double g1 =
        DeessCoreTestView(core).detectorCoeffs().a2 / DeessCoreTestView(core).detectorCoeffs().a1;
    EXPECT_NEAR(g1 / std::tan(kPi * c.frequency / processRate), 1.0, 2e-6);
    EXPECT_NEAR(DeessCoreTestView(core).cutG() / std::tan(kPi * c.cutFrequency / processRate), 1.0,
                2e-6);
    // The shelf is tuned for no cut after a reset, the bell by its width.
    EXPECT_NEAR(DeessCoreTestView(core).shelfCoeffs().a2 /
                    DeessCoreTestView(core).shelfCoeffs().a1 / DeessCoreTestView(core).cutG(),
                1.0f, 1e-6f);
    EXPECT_EQ(DeessCoreTestView(core).logFrequency(),
              std::log(DeessCoreTestView(core).params().frequency));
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

    void run(int32_t frames) {
        std::vector<float> buffer(static_cast<size_t>(frames));
        core.process(buffer.data(), buffer.data(), buffer.data(), buffer.data(), frames);
    }

    // logFrequency after `updates` coefficient updates toward `frequency` from a reset.
    float afterUpdates(float frequency, int updates) {
        DeessCore reference;
        test::prepareCore(reference, 44100.0, params);
        DeessParams p = params;
        p.frequency = frequency;
        reference.applyParams(p);
        for (int i = 0; i < updates; ++i) {
            DeessCoreTestView(reference).updateCoefficients();
        }
        return DeessCoreTestView(reference).logFrequency();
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
    EXPECT_EQ(DeessCoreTestView(core).logFrequency(), afterUpdates(10000.0f, 1));
    EXPECT_EQ(DeessCoreTestView(core).coefficientCountdown(), 0);
    run(1);
    EXPECT_EQ(DeessCoreTestView(core).logFrequency(), afterUpdates(10000.0f, 2));
}

TEST_F(Cadence, SeventeenFramesMakeTwoUpdates) {
    DeessParams p = params;
    p.frequency = 10000.0f;
    core.applyParams(p);
    run(17);
    EXPECT_EQ(DeessCoreTestView(core).logFrequency(), afterUpdates(10000.0f, 2));
    EXPECT_EQ(DeessCoreTestView(core).coefficientCountdown(), 15);
}

TEST_F(Cadence, ChangesReachTheFiltersAtTheNextBoundary) {
    run(5);
    DeessParams p = params;
    p.width = 4.0f;
    p.cutOffset = 12.0f;
    p.output = 6.0f;
    core.applyParams(p);
    const float cutG = DeessCoreTestView(core).cutG();
    run(11); // frames 5 to 15 still use the old values
    EXPECT_EQ(DeessCoreTestView(core).bellCoeffs().k, 1.0f);
    EXPECT_EQ(DeessCoreTestView(core).cutG(), cutG);
    EXPECT_EQ(DeessCoreTestView(core).outputGainTarget(), 1.0f);
    run(1);
    EXPECT_EQ(DeessCoreTestView(core).bellCoeffs().k, 0.25f);
    EXPECT_NEAR(DeessCoreTestView(core).cutG() / std::tan(kPi * 10000.0 / 88200.0), 1.0, 2e-6);
    EXPECT_EQ(DeessCoreTestView(core).outputGainTarget(), std::pow(10.0f, 6.0f * 0.05f));
}

TEST_F(Cadence, SkipFramesMovesTheListedCountdowns) {
    run(12); // coefficient countdown 16 - 12 = 4; 24 processing frames: gain countdown 0
    for (int i = 0; i < 5; ++i) {
        float o0, o1;
        DeessCoreTestView(core).processFrame(0.0f, 0.0f, o0, o1);
    }
    ASSERT_EQ(DeessCoreTestView(core).gainCountdown(), 3);
    ASSERT_EQ(DeessCoreTestView(core).coefficientCountdown(), 4);
    core.skipFrames(5);
    EXPECT_EQ(DeessCoreTestView(core).gainCountdown(), 1); // (3 - 10) & 7
    EXPECT_EQ(DeessCoreTestView(core).coefficientCountdown(), 15);
}

TEST(SkipFrames, KeepsThePhaseOfProcessedFrames) {
    const int32_t befores[] = {0, 1, 7, 21};
    const int64_t skips[] = {0, 1, 3, 8, 16, 37, 1000};
    for (bool oversample : {true, false}) {
        for (int32_t before : befores) {
            for (int64_t n : skips) {
                DeessCore processed;
                DeessCore skipped;
                test::prepareCore(processed, 48000.0, DeessParams{}, oversample);
                test::prepareCore(skipped, 48000.0, DeessParams{}, oversample);
                std::vector<float> silence(static_cast<size_t>(before + n) + 1);
                float* s = silence.data();
                processed.process(s, s, s, s, static_cast<int32_t>(before + n));
                skipped.process(s, s, s, s, before);
                skipped.skipFrames(n);
                EXPECT_EQ(DeessCoreTestView(skipped).gainCountdown(),
                          DeessCoreTestView(processed).gainCountdown())
                    << before << " + " << n << (oversample ? " oversampled" : "");
                EXPECT_EQ(DeessCoreTestView(skipped).coefficientCountdown(),
                          DeessCoreTestView(processed).coefficientCountdown())
                    << before << " + " << n << (oversample ? " oversampled" : "");
            }
        }
    }
    // Hours of silence keep the phase too.
    DeessCore core;
    test::prepareCore(core, 48000.0, DeessParams{});
    core.skipFrames((int64_t{1} << 40) + 5);
    EXPECT_EQ(DeessCoreTestView(core).gainCountdown(), 6);
    EXPECT_EQ(DeessCoreTestView(core).coefficientCountdown(), 11);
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
    double distance = target - DeessCoreTestView(core).logFrequency();
    for (int k = 0; k < 100; ++k) {
        DeessCoreTestView(core).updateCoefficients();
        const double next = target - DeessCoreTestView(core).logFrequency();
        ASSERT_NEAR(next / distance, keep, 1e-4) << "update " << k;
        distance = next;
        // The filters follow the gliding frequency, not the target.
        const double g = std::tan(kPi * std::exp(DeessCoreTestView(core).logFrequency()) / 88200.0);
        ASSERT_NEAR(DeessCoreTestView(core).detectorCoeffs().a2 /
                        DeessCoreTestView(core).detectorCoeffs().a1 / g,
                    1.0, 2e-6);
        ASSERT_NEAR(DeessCoreTestView(core).cutG() / g, 1.0, 2e-6);
    }
    EXPECT_FALSE(core.isSettled());
    float previous = DeessCoreTestView(core).logFrequency();
    int updates = 100;
    for (; updates < 3000; ++updates) {
        DeessCoreTestView(core).updateCoefficients();
        if (DeessCoreTestView(core).logFrequency() == previous) {
            break;
        }
        previous = DeessCoreTestView(core).logFrequency();
    }
    ASSERT_LT(updates, 3000) << "the glide comes to rest";
    // One step there is below half an ulp while still outside the snap window, so the
    // glide rests a few ulps short of the target, and that counts as settled.
    const float gap = std::log(10000.0f) - DeessCoreTestView(core).logFrequency();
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
    while (DeessCoreTestView(core).logFrequency() != target && updates < 1000) {
        DeessCoreTestView(core).updateCoefficients();
        ++updates;
        if (DeessCoreTestView(core).logFrequency() != target) {
            EXPECT_GE(std::fabs(target - DeessCoreTestView(core).logFrequency()), 0.00001f);
        }
    }
    EXPECT_LT(updates, 200);
    EXPECT_EQ(DeessCoreTestView(core).logFrequency(), target);
    EXPECT_TRUE(core.isSettled());
}

} // namespace
} // namespace quessa
