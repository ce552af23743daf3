// The two block kernels of the plug-in's frame: the silence scan and the power crossfade
// at rest, each held against its plain per-sample form; the core's copy of the crossfade (NEON
// on armhf processors with it) against the plug-in's.
#include "dsp/DeessCore.h"
#include "dsp/PowerCrossfade.h"
#include "dsp/SilenceScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace quessa {
namespace {

// One sample that is not plain zero, placed at every position of blocks of 1 to 40 frames
// (inside and after the sixteen-frame groups, on either channel): the block is never silent.
TEST(SilenceScan, AnyNonZeroSampleAnywhereIsSound) {
    const float notSilent[] = {1e-30f, -1e-45f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()};
    for (int32_t frames = 1; frames <= 40; ++frames) {
        std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(left);
        right[0] = -0.0f; // negative zero is silence
        ASSERT_TRUE(bothSilent(left.data(), right.data(), frames)) << frames;
        for (int32_t at = 0; at < frames; ++at) {
            for (const float value : notSilent) {
                for (std::vector<float>* channel : {&left, &right}) {
                    const float kept = (*channel)[static_cast<size_t>(at)];
                    (*channel)[static_cast<size_t>(at)] = value;
                    EXPECT_FALSE(bothSilent(left.data(), right.data(), frames))
                        << frames << " frames, sound at " << at;
                    (*channel)[static_cast<size_t>(at)] = kept;
                }
            }
        }
    }
    EXPECT_TRUE(bothSilent(nullptr, nullptr, 0));
}

TEST(SilenceScan, PeakOfBothChannelsIgnoresNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float left[] = {0.1f, nan, -0.7f, 0.2f};
    const float right[] = {nan, 0.5f, 0.3f, -0.25f};
    EXPECT_EQ(stereoPeak(left, right, 4), 0.7f);
    EXPECT_EQ(stereoPeak(left, right, 2), 0.5f);
    EXPECT_EQ(stereoPeak(left, right, 0), 0.0f);
}

// Wet and dry signals in -1..1 from a fixed seed, drawn alternately.
void fillWetAndDry(uint32_t seed, std::vector<float>& wet, std::vector<float>& dry) {
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    for (size_t i = 0; i < wet.size(); ++i) {
        wet[i] = next();
        dry[i] = next();
    }
}

// At rest the vector form equals the fused crossfade bit for bit, over every start and end
// (the vector part and the tail), for wet and dry signals with extreme values.
TEST(PowerCrossfade, AtRestEqualsTheFusedFormBitForBit) {
    constexpr int32_t kFrames = 23;
    std::vector<float> wet(kFrames), dry(kFrames);
    fillWetAndDry(12345, wet, dry);
    wet[3] = 1.5e38f;
    dry[3] = -1.5e38f; // wet - dry near the largest float
    dry[7] = 1e-40f;   // subnormal
    wet[11] = -0.0f;
    for (const float p : {0.0f, 1.0f}) {
        for (int32_t from = 0; from <= kFrames; ++from) {
            for (int32_t to = from; to <= kFrames; ++to) {
                std::vector<float> out(kFrames, 42.0f);
                crossfadeAtRest(p, wet.data(), dry.data(), out.data(), from, to);
                for (int32_t i = 0; i < kFrames; ++i) {
                    const size_t k = static_cast<size_t>(i);
                    const float want =
                        i >= from && i < to ? std::fmaf(p, wet[k] - dry[k], dry[k]) : 42.0f;
                    ASSERT_EQ(std::memcmp(&out[k], &want, sizeof want), 0)
                        << "p " << p << " from " << from << " to " << to << " at " << i;
                }
            }
        }
    }
}

// The copy the plug-in runs through the core gives the same bits as the inline form over every
// start and end, with the core prepared as the plug-in prepares it (so on armhf it takes the
// NEON copy where the processor has NEON, the VFP form where it does not).
TEST(PowerCrossfade, CoreCopyEqualsTheInlineFormBitForBit) {
    constexpr int32_t kFrames = 23;
    std::vector<float> wet(kFrames), dry(kFrames);
    fillWetAndDry(777, wet, dry);
    wet[2] = -0.0f;
    dry[5] = -0.0f;
    wet[9] = 3e38f; // wet - dry rounds, p * (wet - dry) + dry does not give wet back
    DeessCore core;
    core.prepare(48000.0, true);
    for (const float p : {0.0f, 1.0f}) {
        for (int32_t from = 0; from <= kFrames; ++from) {
            for (int32_t to = from; to <= kFrames; ++to) {
                std::vector<float> out(kFrames, 42.0f);
                std::vector<float> want(kFrames, 42.0f);
                core.crossfadeAtRest(p, wet.data(), dry.data(), out.data(), from, to);
                crossfadeAtRest(p, wet.data(), dry.data(), want.data(), from, to);
                ASSERT_EQ(std::memcmp(out.data(), want.data(), sizeof(float) * kFrames), 0)
                    << "p " << p << " from " << from << " to " << to;
            }
        }
    }
}

} // namespace
} // namespace quessa
