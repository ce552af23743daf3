// DeessCore::processMono gives bit for bit what process gives on its left output when both
// inputs carry the same signal, and leaves every value the plug-in reads of the core as that
// call does: over random block splits, parameter changes, reset, skipFrames, both rates (the
// oversampled and the direct path) and every instruction-set copy the processor runs.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "dsp/DeessCore.h"
#include "framework/FloatingPointMode.h"

namespace quessa::test {
namespace {

// What happens before the first call at or after `frame`.
struct Event {
    enum Kind { Params, Reset, Skip } kind;
    int64_t frame;
    DeessParams params; // Params
    int64_t skip;       // Skip: frames skipped (the signal goes on after them)
};

struct MonoCase {
    const char* name;
    double rate;
    bool oversample;
    int32_t maxBlock; // block sizes drawn from 1..maxBlock with a fixed seed
    bool inPlace;     // the mono call writes over its input
    std::vector<Event> events;
};

void PrintTo(const MonoCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Event> everyKindOfEvent() {
    return {
        {Event::Params, 5000, changedParams([](DeessParams& p) { p.frequency = 9000.0f; }), 0},
        {Event::Params, 9000, changedParams([](DeessParams& p) {
             p.shape = 0;
             p.width = 6.0f;
             p.cutOffset = 5.0f;
             p.threshold = -36.0f;
         }),
         0},
        {Event::Skip, 12000, {}, 333},
        {Event::Params, 15000, changedParams([](DeessParams& p) {
             p.listen = 1;
             p.output = 6.0f;
             p.range = 24.0f;
             p.threshold = -40.0f;
         }),
         0},
        {Event::Params, 19000, changedParams([](DeessParams& p) {
             p.listen = 2;
             p.release = 250.0f;
             p.width = 0.3f;
         }),
         0},
        {Event::Reset, 22000, {}, 0},
        {Event::Skip, 23000, {}, 1},
        {Event::Params, 26000, changedParams([](DeessParams& p) {
             p.shape = 1;
             p.release = 10.0f;
             p.output = -12.0f;
         }),
         0},
    };
}

// Every value the plug-in reads of the core, the meters taken as the plug-in takes them.
void expectSameState(DeessCore& mono, DeessCore& stereo, int64_t at) {
    const std::string where = " after frame " + std::to_string(at);
    ASSERT_EQ(bitsOf(mono.takeDetectorPeak()), bitsOf(stereo.takeDetectorPeak())) << where;
    ASSERT_EQ(bitsOf(mono.takeGainReductionPeak()), bitsOf(stereo.takeGainReductionPeak()))
        << where;
    ASSERT_EQ(bitsOf(mono.envelope(0)), bitsOf(stereo.envelope(0))) << where;
    ASSERT_EQ(bitsOf(mono.envelope(1)), bitsOf(stereo.envelope(1))) << where;
    ASSERT_EQ(bitsOf(mono.gain()), bitsOf(stereo.gain())) << where;
    ASSERT_EQ(bitsOf(mono.gainTarget()), bitsOf(stereo.gainTarget())) << where;
    ASSERT_EQ(bitsOf(mono.gainStep()), bitsOf(stereo.gainStep())) << where;
    ASSERT_EQ(mono.isSettled(), stereo.isSettled()) << where;
    ASSERT_EQ(bitsOf(mono.outputGain()), bitsOf(stereo.outputGain())) << where;
    ASSERT_EQ(bitsOf(mono.outputGainTarget()), bitsOf(stereo.outputGainTarget())) << where;
    ASSERT_EQ(bitsOf(mono.logBandFrequency()), bitsOf(stereo.logBandFrequency())) << where;
    const DeessCore::MixWeights m = mono.mixWeights();
    const DeessCore::MixWeights s = stereo.mixWeights();
    ASSERT_EQ(bitsOf(m.output), bitsOf(s.output)) << where;
    ASSERT_EQ(bitsOf(m.delta), bitsOf(s.delta)) << where;
    ASSERT_EQ(bitsOf(m.detector), bitsOf(s.detector)) << where;
    ASSERT_EQ(bitsOf(m.shelf), bitsOf(s.shelf)) << where;
    ASSERT_EQ(bitsOf(mono.shelfCoeffs().a1), bitsOf(stereo.shelfCoeffs().a1)) << where;
    ASSERT_EQ(bitsOf(mono.bellCoeffs().a1), bitsOf(stereo.bellCoeffs().a1)) << where;
}

class MonoMatchesStereo : public ::testing::TestWithParam<MonoCase> {};

// Runs the case through processMono on one core and through process with the signal on both
// inputs on another, call by call, and compares the outputs' bits and the state after every
// call. The extended copies run with flush-to-zero on, as the plug-in processes (ARMv7's NEON
// always flushes subnormal numbers).
void expectMonoMatchesStereo(const MonoCase& c, bool extended) {
    const int64_t frames = 32000;
    const std::vector<float> x = sibilantMaterial(c.rate, frames, 7, 0.2f);

    DeessCore mono;
    DeessCore stereo;
    for (DeessCore* core : {&mono, &stereo}) {
        core->prepare(c.rate, c.oversample);
        core->allowExtendedInstructions(extended);
    }
    std::optional<qvx::FloatingPointMode> flushToZero;
    if (extended) {
        flushToZero.emplace();
    }

    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> blockSize(1, c.maxBlock);
    std::vector<float> monoOut(x.size());
    std::vector<float> left(x.size());
    std::vector<float> right(x.size());
    size_t event = 0;
    float lowestGain = 1.0f;
    for (int64_t pos = 0; pos < frames;) {
        for (; event < c.events.size() && c.events[event].frame <= pos; ++event) {
            const Event& e = c.events[event];
            for (DeessCore* core : {&mono, &stereo}) {
                switch (e.kind) {
                case Event::Params:
                    core->applyParams(e.params);
                    break;
                case Event::Reset:
                    core->reset();
                    break;
                case Event::Skip:
                    core->skipFrames(e.skip);
                    break;
                }
            }
        }
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(blockSize(rng), frames - pos));
        const size_t at = static_cast<size_t>(pos);
        if (c.inPlace) {
            std::copy(x.begin() + at, x.begin() + at + n, monoOut.begin() + at);
            mono.processMono(monoOut.data() + at, monoOut.data() + at, n);
        } else {
            mono.processMono(x.data() + at, monoOut.data() + at, n);
        }
        stereo.process(x.data() + at, x.data() + at, left.data() + at, right.data() + at, n);
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(bitsOf(monoOut[at + i]), bitsOf(left[at + i]))
                << "frame " << at + i << ", " << c.name;
        }
        pos += n;
        expectSameState(mono, stereo, pos);
        lowestGain = std::min(lowestGain, stereo.gain());
    }
    EXPECT_LT(lowestGain, 0.6f) << "the material must be cut";
}

TEST_P(MonoMatchesStereo, BitForBitOnTheBaseline) {
    expectMonoMatchesStereo(GetParam(), false);
}

// The AVX copy on x86-64 processors with AVX, the NEON copy on armhf processors with NEON;
// elsewhere the baseline again (with flush-to-zero).
TEST_P(MonoMatchesStereo, BitForBitWithExtendedInstructions) {
    expectMonoMatchesStereo(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonoMatchesStereo,
    ::testing::Values(
        MonoCase{"oversampled at 48 kHz", 48000.0, true, 300, false, everyKindOfEvent()},
        MonoCase{"oversampled in place at 44.1 kHz, short blocks", 44100.0, true, 19, true,
                 everyKindOfEvent()},
        MonoCase{"oversampled, blocks past a batch", 96000.0, true, 700, true, {}},
        MonoCase{"direct at 48 kHz", 48000.0, false, 150, false, everyKindOfEvent()},
        MonoCase{"direct in place at 192 kHz", 192000.0, false, 40, true, everyKindOfEvent()}),
    caseName<::testing::TestParamInfo<MonoCase>>);

} // namespace
} // namespace quessa::test
