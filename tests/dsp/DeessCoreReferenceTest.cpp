// The vectorised sample path of DeessCore gives bit for bit what the plain per-channel
// formulas give (ScalarReferenceCore), across rates, block sizes, aliasing buffers and
// parameter moves that exercise every branch: glides, gain ramps, listen and shape crossfades.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "ScalarReferenceCore.h"
#include "dsp/DeessCore.h"
#include "framework/FloatingPointMode.h"

#if QUESSA_HAS_NEON_PATH
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace quessa::test {
namespace {

enum class Buffers { Separate, InPlace, Crossed };

struct ParamMove {
    int64_t frame; // applied at the first block boundary at or after this frame
    DeessParams params;
};

struct ReferenceCase {
    const char* name;
    double rate;
    bool oversample;
    std::vector<int32_t> blocks; // block sizes, cycled
    Buffers buffers;
    std::vector<ParamMove> moves;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.name;
}

class DeessCoreMatchesReference : public ::testing::TestWithParam<ReferenceCase> {};

// Runs the case through the core (with or without the extended-instruction code where the
// processor has it) and through the reference, and compares every sample's bits. The extended
// copies run with flush-to-zero on, as the plug-in processes: ARMv7's NEON always flushes
// subnormal numbers, and VFP (the reference) then does the same.
void expectBitForBit(const ReferenceCase& c, bool extended) {
    const int64_t frames = 40000;
    const std::vector<float> left = sibilantMaterial(c.rate, frames, 1, 0.1f);
    const std::vector<float> right = sibilantMaterial(c.rate, frames, 2, 0.3f);

    DeessCore core;
    ScalarReferenceCore reference;
    core.prepare(c.rate, c.oversample);
    core.allowExtendedInstructions(extended);
    std::optional<qvx::FloatingPointMode> flushToZero;
    if (extended) {
        flushToZero.emplace();
    }
    reference.prepare(c.rate, c.oversample);

    std::vector<float> bufL(left.size());
    std::vector<float> bufR(right.size());
    std::vector<float> refL(left.size());
    std::vector<float> refR(right.size());
    size_t move = 0;
    size_t blockIndex = 0;
    for (int64_t pos = 0; pos < frames;) {
        while (move < c.moves.size() && c.moves[move].frame <= pos) {
            core.applyParams(c.moves[move].params);
            reference.applyParams(c.moves[move].params);
            ++move;
        }
        const int32_t n = static_cast<int32_t>(
            std::min<int64_t>(c.blocks[blockIndex++ % c.blocks.size()], frames - pos));
        const size_t at = static_cast<size_t>(pos);
        std::copy(left.begin() + at, left.begin() + at + n, bufL.begin() + at);
        std::copy(right.begin() + at, right.begin() + at + n, bufR.begin() + at);
        float* l = bufL.data() + at;
        float* r = bufR.data() + at;
        switch (c.buffers) {
        case Buffers::Separate: {
            const std::vector<float> inL(l, l + n);
            const std::vector<float> inR(r, r + n);
            core.process(inL.data(), inR.data(), l, r, n);
            break;
        }
        case Buffers::InPlace:
            core.process(l, r, l, r, n);
            break;
        case Buffers::Crossed: // left out into the right input's buffer and back
            std::swap_ranges(l, l + n, r);
            core.process(r, l, l, r, n);
            break;
        }
        reference.process(left.data() + at, right.data() + at, refL.data() + at, refR.data() + at,
                          n);
        pos += n;
    }
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(bitsOf(bufL[i]), bitsOf(refL[i])) << "left frame " << i << c.name;
        ASSERT_EQ(bitsOf(bufR[i]), bitsOf(refR[i])) << "right frame " << i << c.name;
    }
    EXPECT_EQ(core.envelope(0), reference.envelope(0));
    EXPECT_EQ(core.envelope(1), reference.envelope(1));
    EXPECT_EQ(core.gain(), reference.gain());
    EXPECT_EQ(core.mixWeights().shelf, reference.mixWeights().shelf);
    EXPECT_EQ(core.mixWeights().detector, reference.mixWeights().detector);
    EXPECT_EQ(core.outputGain(), reference.outputGain());
    EXPECT_EQ(core.logBandFrequency(), reference.logBandFrequency());
    EXPECT_GT(reference.takeGainReductionPeak(), 6.0f) << "the material must be cut";
}

TEST_P(DeessCoreMatchesReference, BitForBitOnTheBaseline) {
    expectBitForBit(GetParam(), false);
}

// On x86-64 processors with AVX the oversampled path runs its AVX copy, on armhf processors with
// NEON its NEON copy; elsewhere this is the baseline again (with flush-to-zero).
TEST_P(DeessCoreMatchesReference, BitForBitWithExtendedInstructions) {
    expectBitForBit(GetParam(), true);
}

std::vector<ParamMove> everyMove() {
    return {
        {6000, changedParams([](DeessParams& p) { p.frequency = 9000.0f; })},
        {9000, changedParams([](DeessParams& p) {
             p.shape = 0;
             p.width = 6.0f;
             p.cutOffset = 5.0f;
         })},
        {14000, changedParams([](DeessParams& p) {
             p.listen = 1;
             p.output = 6.0f;
             p.range = 24.0f;
             p.threshold = -40.0f;
         })},
        {19000, changedParams([](DeessParams& p) {
             p.listen = 2;
             p.release = 250.0f;
             p.width = 0.3f;
         })},
        {24000, changedParams([](DeessParams& p) {
             p.shape = 1;
             p.release = 10.0f;
             p.output = -12.0f;
         })},
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeessCoreMatchesReference,
    ::testing::Values(
        ReferenceCase{"plug-in chunks", 48000.0, true, {128}, Buffers::Separate, {}},
        ReferenceCase{"odd blocks and every parameter move",
                      44100.0,
                      true,
                      {1, 3, 17, 64, 200, 511, 4096, 2},
                      Buffers::Separate,
                      everyMove()},
        ReferenceCase{"in place at 96 kHz", 96000.0, true, {129, 5}, Buffers::InPlace, everyMove()},
        ReferenceCase{"crossed buffers", 48000.0, true, {77}, Buffers::Crossed, everyMove()},
        ReferenceCase{
            "without oversampling", 48000.0, false, {31, 128, 6}, Buffers::Separate, everyMove()}),
    caseName<::testing::TestParamInfo<ReferenceCase>>);

bool processorHasExtendedInstructions() {
#if QUESSA_HAS_AVX_PATH
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#elif QUESSA_HAS_NEON_PATH
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
    return false;
#endif
}

// The copy the tests above hold to the reference is the one the processor runs: chosen at
// prepare where the processor has the instructions, and switched off on request.
TEST(DeessCoreInstructionChoice, FollowsTheProcessor) {
    DeessCore core;
    core.prepare(48000.0, true);
    EXPECT_EQ(core.usesExtendedInstructions(), processorHasExtendedInstructions());
    core.allowExtendedInstructions(false);
    EXPECT_FALSE(core.usesExtendedInstructions());
    core.prepare(44100.0, true);
    EXPECT_EQ(core.usesExtendedInstructions(), processorHasExtendedInstructions());
    std::printf("oversampled path: %s\n",
                core.usesExtendedInstructions() ? "extended copy" : "baseline");
}

// Blocks of one frame, where every call starts and ends inside a batch, a run and the
// update cadences, carry all of them across calls as one long block does. On the baseline
// and on the extended-instruction copy (with flush-to-zero, as expectBitForBit explains).
TEST(DeessCoreSingleFrames, MatchTheReference) {
    for (bool extended : {false, true}) {
        for (bool oversample : {true, false}) {
            DeessCore core;
            ScalarReferenceCore reference;
            core.prepare(48000.0, oversample);
            core.allowExtendedInstructions(extended);
            std::optional<qvx::FloatingPointMode> flushToZero;
            if (extended) {
                flushToZero.emplace();
            }
            reference.prepare(48000.0, oversample);
            const std::vector<float> x = sibilantMaterial(48000.0, 6000, 3, 0.2f);
            const char* what =
                oversample ? (extended ? " oversampled, extended" : " oversampled") : " direct";
            for (size_t n = 0; n < x.size(); ++n) {
                const float in[2] = {x[n], -0.5f * x[n]};
                float a[2];
                float b[2];
                core.process(&in[0], &in[1], &a[0], &a[1], 1);
                reference.process(&in[0], &in[1], &b[0], &b[1], 1);
                ASSERT_EQ(bitsOf(a[0]), bitsOf(b[0])) << n << what;
                ASSERT_EQ(bitsOf(a[1]), bitsOf(b[1])) << n << what;
            }
            EXPECT_LT(core.gain(), 1.0f);
        }
    }
}

} // namespace
} // namespace quessa::test
