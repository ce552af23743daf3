// The VST 3 edition against the VST 2.x edition: both libraries loaded as hosts load them,
// given the same settings at the same blocks, must write the same audio and the same meters,
// bit for bit, and keep the same state chunk. The VST 3 edition takes its values through its
// processor's input changes and its controller, as hosts send them; Power as VST 3's bypass
// (1 = bypassed), the programs through its program-change parameter.
#include "deesser/Quessa.h"
#include "lv2/Vst2Reference.h"
#include "support/MatchScenarios.h"
#include "vst3/Factory.h"
#include "vst3/Instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

// A setting's index for a program change: `plain` is the program's number.
constexpr int32_t kProgram = -1;

// The VST 3 value of a plain setting: the plug-in's normalized value, for Power inverted.
double vst3ValueOf(int32_t index, float plain) {
    const float v = normalizedOf(index, plain);
    return index == kPower ? 1.0 - v : v;
}

std::vector<Scenario> scenarios() {
    // Each program in turn, with a setting moved between two of them, and one program chosen
    // again after its values were changed (which keeps them: see apply below).
    Scenario programs{"Programs", 48000.0, false, {}};
    for (int32_t p = 0; p < table().numPrograms; ++p) {
        programs.segments.push_back(
            {{{kProgram, static_cast<float>(p)}}, Input::Sibilant, 8000, {480, 37}});
        if (p == 3) {
            programs.segments.push_back({{{kThreshold, -50.0f}}, Input::Sibilant, 4000, {256}});
            programs.segments.push_back({{{kProgram, 3.0f}}, Input::Sibilant, 4000, {256}});
        }
    }
    return {everyParameterScenario(), shapesAndListenModesScenario(),
            sleepAndWakeScenario(),   programs,
            powerCrossfadeScenario(), inPlaceScenario({{kProgram, 1.0f}})};
}

class Vst3MatchesVst2 : public ::testing::TestWithParam<Scenario> {};

TEST_P(Vst3MatchesVst2, AudioAndMetersBitIdentical) {
    const Scenario& scenario = GetParam();
    vst3host::Instance vst3(QUESSA_VST3_LIBRARY);
    ASSERT_TRUE(vst3.ok()) << vst3.error;
    Vst2Reference vst2(QUESSA_VST2_LIBRARY, static_cast<float>(scenario.rate), 4096);
    ASSERT_TRUE(vst2.ok()) << vst2.error;
    const v3_param_id program = vst3host::programParameter(vst3.controller);
    ASSERT_NE(vst3host::kNoParameter, program) << "no program-change parameter";
    const auto programCount = static_cast<double>(table().numPrograms);

    ASSERT_EQ(V3_OK, vst3.setup(scenario.rate, 4096));
    Quessa witness;
    witness.setSampleRate(scenario.rate);
    witness.setMaxBlockSize(4096);
    int32_t current = 0;
    const auto apply = [&](const std::vector<Setting>& settings) {
        for (const Setting& s : settings) {
            if (s.index == kProgram) {
                vst3.setParameter(program, s.plain / (programCount - 1.0));
                // VST 3's program parameter loads a program when its value selects another one;
                // the current program chosen again changes nothing (hosts hand the controller
                // the value they hold before every save and restore).
                if (static_cast<int32_t>(s.plain) != current) {
                    current = static_cast<int32_t>(s.plain);
                    vst2.setProgram(current);
                    witness.setProgram(current);
                }
            } else {
                vst3.setParameter(static_cast<v3_param_id>(s.index), vst3ValueOf(s.index, s.plain));
                vst2.setNormalized(s.index, normalizedOf(s.index, s.plain));
                witness.setParameterPlain(s.index, s.plain);
            }
        }
    };
    // Both editions start from the same settings, given before they are switched on.
    apply(scenario.segments.front().settings);
    vst3.switchOn();
    vst2.switchOn();
    witness.activate();
    int64_t asleepFrames = 0;
    int64_t silentFlagFrames = 0;
    bool wokeAfterSleep = false;

    SignalSource source;
    std::vector<float> in[2], vst3Out[2], vst2Out[2], witnessOut[2];
    int64_t position = 0;
    float maxReduction = 0.0f;
    bool first = true;
    for (const Segment& segment : scenario.segments) {
        if (!first) {
            apply(segment.settings);
        }
        first = false;
        int32_t done = 0;
        size_t blockIndex = 0;
        while (done < segment.frames) {
            const int32_t size = std::min(segment.blocks[blockIndex++ % segment.blocks.size()],
                                          segment.frames - done);
            for (int c = 0; c < 2; ++c) {
                in[c].assign(static_cast<size_t>(size), 0.0f);
                vst3Out[c].assign(static_cast<size_t>(size), -7.0f);
                vst2Out[c].assign(static_cast<size_t>(size), 9.0f);
                witnessOut[c].assign(static_cast<size_t>(size), 0.0f);
            }
            source.fill(segment.input, in[0].data(), in[1].data(), size, scenario.rate);
            float* inP[2] = {in[0].data(), in[1].data()};
            float* vst2P[2] = {vst2Out[0].data(), vst2Out[1].data()};
            vst2.process(inP, vst2P, size);
            float* witnessP[2] = {witnessOut[0].data(), witnessOut[1].data()};
            const bool wasAsleep = witness.isAsleep();
            witness.runBlock(inP, witnessP, size);
            const bool asleep = witness.isAsleep();
            asleepFrames += asleep ? size : 0;
            wokeAfterSleep = wokeAfterSleep || (wasAsleep && !asleep);
            float* vst3P[2] = {vst3Out[0].data(), vst3Out[1].data()};
            if (scenario.inPlace) {
                vst3Out[0] = in[0];
                vst3Out[1] = in[1];
                ASSERT_EQ(V3_OK, vst3.process(vst3P, vst3P, size));
            } else {
                ASSERT_EQ(V3_OK, vst3.process(inP, vst3P, size));
            }
            for (int c = 0; c < 2; ++c) {
                ASSERT_EQ(0, std::memcmp(vst3Out[c].data(), vst2Out[c].data(),
                                         sizeof(float) * static_cast<size_t>(size)))
                    << "channel " << c << " differs in the block at frame " << position;
            }
            // Silence flags: set exactly when both outputs are zero.
            bool zero = true;
            for (int c = 0; c < 2; ++c) {
                for (float x : vst3Out[c]) {
                    zero = zero && x == 0.0f;
                }
            }
            ASSERT_EQ(zero ? 3u : 0u, vst3.outputSilence) << "at frame " << position;
            silentFlagFrames += asleep && vst3.outputSilence == 3u ? size : 0;
            for (int32_t m = kGainRed; m <= kDetector; ++m) {
                const float meter = vst2.getNormalized(m);
                ASSERT_EQ(meter, static_cast<float>(vst3.parameter(static_cast<v3_param_id>(m))))
                    << "meter " << m << " at frame " << position;
                double reported = 0.0;
                if (vst3.output.last(static_cast<v3_param_id>(m), reported)) {
                    ASSERT_EQ(meter, static_cast<float>(reported))
                        << "meter " << m << " report at frame " << position;
                }
            }
            maxReduction = std::max(maxReduction, witness.gainReductionReading());
            position += size;
            done += size;
        }
    }
    EXPECT_GT(maxReduction, 1.0f);
    EXPECT_EQ(0, vst3.handler.restarts) << "the plug-in asked the host to restart it";
    EXPECT_EQ(
        vst2.initialDelay(),
        static_cast<int32_t>(v3_cpp_obj(vst3.processor)->get_latency_samples(vst3.processor)));
    if (scenario.sleeps) {
        EXPECT_GT(asleepFrames, 50000) << "the plug-in did not sleep long";
        EXPECT_GT(silentFlagFrames, 50000) << "sleeping blocks were not flagged silent";
        EXPECT_TRUE(wokeAfterSleep) << "the plug-in did not wake";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Vst3MatchesVst2, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quessa::testing
