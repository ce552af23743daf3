// The VST 3 edition against the VST 2.x edition: both libraries loaded as hosts load them,
// given the same settings at the same blocks, must write the same audio and the same meters,
// bit for bit, and keep the same state chunk. The VST 3 edition takes its values through its
// processor's input changes and its controller, as hosts send them; Power as VST 3's bypass
// (1 = bypassed), the programs through its program-change parameter.
#include "Vst3Instance.h"
#include "deesser/Quessa.h"
#include "lv2/Vst2Reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

enum class Input { Sibilant, Silence, Quiet };

struct Setting {
    int32_t index; // a parameter, or kProgram
    float plain;   // plain value, or the program's number
};
constexpr int32_t kProgram = -1;

struct Segment {
    std::vector<Setting> settings;
    Input input;
    int32_t frames;
    std::vector<int32_t> blocks;
};

struct Scenario {
    const char* name;
    double rate;
    bool inPlace;
    std::vector<Segment> segments;
    bool sleeps = false;
};

void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

// A vocal-like test signal: a low tone with bursts of bright noise and a 7 kHz tone,
// different on the two channels, from a fixed generator.
class SignalSource {
public:
    void fill(Input input, float* left, float* right, int32_t frames, double rate) {
        for (int32_t n = 0; n < frames; ++n, ++position_) {
            if (input == Input::Silence) {
                left[n] = 0.0f;
                right[n] = 0.0f;
                continue;
            }
            const double t = static_cast<double>(position_) / rate;
            seed_ = seed_ * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed_ >> 8) / 8388608.0f - 1.0f;
            const bool burst = std::fmod(t, 0.25) < 0.12;
            const float low = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 220.0 * t));
            const float ess = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 7000.0 * t));
            float sample = low + (burst ? 0.4f * noise + ess : 0.0f);
            if (input == Input::Quiet) {
                sample *= 0.001f;
            }
            left[n] = sample;
            right[n] = 0.8f * sample + 0.05f * noise;
        }
    }

private:
    uint32_t seed_ = 12345u;
    int64_t position_ = 0;
};

const Quessa& table() {
    static const Quessa plugin;
    return plugin;
}

float normalizedOf(int32_t index, float plain) {
    return table().parameter(index).toNormalized(plain);
}

// The program-change parameter's id, from the controller's own description.
v3_param_id programParameter(Vst3Instance& vst3) {
    const int32_t count = v3_cpp_obj(vst3.controller)->get_parameter_count(vst3.controller);
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info info{};
        v3_cpp_obj(vst3.controller)->get_parameter_info(vst3.controller, i, &info);
        if ((info.flags & V3_PARAM_PROGRAM_CHANGE) != 0) {
            return info.param_id;
        }
    }
    ADD_FAILURE() << "no program-change parameter";
    return 0;
}

// The VST 3 value of a plain setting: the plug-in's normalized value, for Power inverted.
double vst3ValueOf(int32_t index, float plain) {
    const float v = normalizedOf(index, plain);
    return index == kPower ? 1.0 - v : v;
}

const std::vector<int32_t> kMixedBlocks = {64, 512, 1, 300, 128, 1000, 17};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> list;
    {
        Scenario s{"EveryParameter", 48000.0, false, {}};
        s.segments.push_back({{}, Input::Sibilant, 12000, kMixedBlocks});
        const Setting changes[] = {
            {kOutput, 5.5f},     {kFrequency, 7300.0f}, {kThreshold, -41.3f}, {kRange, 9.0f},
            {kShape, 0.0f},      {kListen, 1.0f},       {kRelease, 133.0f},   {kWidth, 3.3f},
            {kCutOffset, -4.5f}, {kPower, 0.0f},        {kPower, 1.0f},       {kListen, 0.0f},
        };
        for (const Setting& change : changes) {
            s.segments.push_back({{change}, Input::Sibilant, 6000, kMixedBlocks});
        }
        list.push_back(s);
    }
    {
        Scenario s{"ShapesAndListenModes", 44100.0, false, {}};
        for (float shape : {0.0f, 1.0f}) {
            for (float listen : {0.0f, 1.0f, 2.0f}) {
                s.segments.push_back({{{kShape, shape}, {kListen, listen}, {kThreshold, -45.0f}},
                                      Input::Sibilant,
                                      9000,
                                      {256, 100}});
            }
        }
        s.segments.push_back({{{kFrequency, 20000.0f}, {kRange, -3.0f}, {kListen, 7.0f}},
                              Input::Sibilant,
                              5000,
                              {256}});
        list.push_back(s);
    }
    {
        Scenario s{"SleepAndWake", 48000.0, false, {}};
        s.segments.push_back({{}, Input::Sibilant, 20000, {512}});
        s.segments.push_back({{}, Input::Silence, 100000, {512, 333}});
        s.segments.push_back({{{kThreshold, -50.0f}}, Input::Silence, 20000, {512}});
        s.segments.push_back({{}, Input::Sibilant, 20000, {512, 64}});
        s.segments.push_back({{}, Input::Quiet, 30000, {1024}});
        s.segments.push_back({{}, Input::Silence, 100000, {4096}});
        s.segments.push_back({{}, Input::Sibilant, 10000, {128}});
        s.sleeps = true;
        list.push_back(s);
    }
    {
        // Each program in turn, with a setting moved between two of them, and one program
        // chosen again after its values were changed.
        Scenario s{"Programs", 48000.0, false, {}};
        for (int32_t p = 0; p < table().numPrograms(); ++p) {
            s.segments.push_back(
                {{{kProgram, static_cast<float>(p)}}, Input::Sibilant, 8000, {480, 37}});
            if (p == 3) {
                s.segments.push_back({{{kThreshold, -50.0f}}, Input::Sibilant, 4000, {256}});
                s.segments.push_back({{{kProgram, 3.0f}}, Input::Sibilant, 4000, {256}});
            }
        }
        list.push_back(s);
    }
    {
        Scenario s{"PowerCrossfade", 96000.0, false, {}};
        s.segments.push_back({{{kThreshold, -45.0f}}, Input::Sibilant, 5000, {100}});
        s.segments.push_back({{{kPower, 0.0f}}, Input::Sibilant, 300, {7}});
        s.segments.push_back({{{kPower, 1.0f}}, Input::Sibilant, 500, {50}});
        s.segments.push_back({{{kPower, 0.0f}}, Input::Sibilant, 5000, {2048}});
        s.segments.push_back({{{kPower, 1.0f}, {kListen, 1.0f}}, Input::Sibilant, 5000, {3}});
        list.push_back(s);
    }
    {
        Scenario s{"InPlace", 48000.0, true, {}};
        s.segments.push_back({{{kProgram, 1.0f}}, Input::Sibilant, 20000, kMixedBlocks});
        s.segments.push_back({{{kListen, 2.0f}}, Input::Sibilant, 8000, kMixedBlocks});
        list.push_back(s);
    }
    return list;
}

class Vst3MatchesVst2 : public ::testing::TestWithParam<Scenario> {};

TEST_P(Vst3MatchesVst2, AudioAndMetersBitIdentical) {
    const Scenario& scenario = GetParam();
    Vst3Instance vst3(QUESSA_VST3_LIBRARY);
    ASSERT_TRUE(vst3.ok()) << vst3.error;
    Vst2Reference vst2(QUESSA_VST2_LIBRARY, static_cast<float>(scenario.rate), 4096);
    ASSERT_TRUE(vst2.ok()) << vst2.error;
    const v3_param_id program = programParameter(vst3);
    const auto programCount = static_cast<double>(table().numPrograms());

    ASSERT_EQ(V3_OK, vst3.setup(scenario.rate, 4096));
    Quessa witness;
    witness.setSampleRate(scenario.rate);
    witness.setMaxBlockSize(4096);
    const auto apply = [&](const std::vector<Setting>& settings) {
        for (const Setting& s : settings) {
            if (s.index == kProgram) {
                vst3.setParameter(program, s.plain / (programCount - 1.0));
                vst2.setProgram(static_cast<int32_t>(s.plain));
                witness.setProgram(static_cast<int32_t>(s.plain));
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
