// The LV2 edition against the VST 2.x edition: both libraries loaded as hosts
// load them, given the same plain settings at the same blocks, must write the
// same audio and the same meters, bit for bit. The LV2 ports take plain values;
// the VST 2.x edition takes the normalized value the plug-in's own parameter
// mapping gives for them, so both hold the same value cells.
#include "Lv2Instance.h"
#include "Vst2Reference.h"
#include "deesser/Quessa.h"
#include "deesser/QuessaTestView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

// One stretch of a scenario: the settings changed at its start, the input it
// plays and the block sizes it is cut into (repeated).
enum class Input { Sibilant, Silence, Quiet };

struct Setting {
    int32_t index;
    float plain;
};

struct Segment {
    std::vector<Setting> settings;
    Input input;
    int32_t frames;
    std::vector<int32_t> blocks;
};

struct Scenario {
    const char* name;
    double rate;
    bool inPlace; // the LV2 edition runs with each input buffer also its output
    std::vector<Segment> segments;
    bool sleeps = false; // the plug-in must fall asleep and wake again
};

void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

// A vocal-like test signal: a low tone with bursts of bright noise and a 7 kHz
// tone, different on the two channels, from a fixed generator.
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

// The plug-in's own description, for the normalized values of plain settings.
const qvx::PluginDescription& table() {
    return quessaDescription();
}

float normalizedOf(int32_t index, float plain) {
    return table().parameters[index].toNormalized(plain);
}

float plainOf(int32_t index, float normalized) {
    return table().parameters[index].toPlain(normalized);
}

std::vector<Setting> programSettings(const char* name) {
    for (int32_t k = 0; k < table().numPrograms; ++k) {
        const qvx::Program& program = table().programs[k];
        if (std::strcmp(program.name, name) == 0) {
            std::vector<Setting> settings;
            for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
                settings.push_back({i, program.values[i]});
            }
            return settings;
        }
    }
    ADD_FAILURE() << "no program " << name;
    return {};
}

const std::vector<int32_t> kMixedBlocks = {64, 512, 1, 300, 128, 1000, 17};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> list;
    // Every parameter moved away from its default in turn, one per segment.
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
    // Both shapes with each listen mode, and out-of-range plain values.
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
    // Long digital silence puts the plug-in to sleep; a change while asleep and
    // then sound wake it.
    {
        Scenario s{"SleepAndWake", 48000.0, false, {}};
        s.segments.push_back({{}, Input::Sibilant, 20000, {512}});
        // At the default release the plug-in falls asleep after about 65000 silent frames.
        s.segments.push_back({{}, Input::Silence, 100000, {512, 333}});
        s.segments.push_back({{{kThreshold, -50.0f}}, Input::Silence, 20000, {512}});
        s.segments.push_back({{}, Input::Sibilant, 20000, {512, 64}});
        s.segments.push_back({{}, Input::Quiet, 30000, {1024}});
        s.segments.push_back({{}, Input::Silence, 100000, {4096}});
        s.segments.push_back({{}, Input::Sibilant, 10000, {128}});
        s.sleeps = true;
        list.push_back(s);
    }
    // The seven programs applied in turn, as a host applies presets: every port at once.
    {
        Scenario s{"Presets", 48000.0, false, {}};
        for (int32_t k = 0; k < table().numPrograms; ++k) {
            s.segments.push_back(
                {programSettings(table().programs[k].name), Input::Sibilant, 8000, {480, 37}});
        }
        list.push_back(s);
    }
    // Power switched within and across blocks: the time-aligned crossfade.
    {
        Scenario s{"PowerCrossfade", 96000.0, false, {}};
        s.segments.push_back({{{kThreshold, -45.0f}}, Input::Sibilant, 5000, {100}});
        s.segments.push_back({{{kPower, 0.0f}}, Input::Sibilant, 300, {7}});
        s.segments.push_back({{{kPower, 1.0f}}, Input::Sibilant, 500, {50}});
        s.segments.push_back({{{kPower, 0.0f}}, Input::Sibilant, 5000, {2048}});
        s.segments.push_back({{{kPower, 1.0f}, {kListen, 1.0f}}, Input::Sibilant, 5000, {3}});
        list.push_back(s);
    }
    // The LV2 host hands the same buffers as inputs and outputs.
    {
        Scenario s{"InPlace", 48000.0, true, {}};
        s.segments.push_back({programSettings("Vocal Ess"), Input::Sibilant, 20000, kMixedBlocks});
        s.segments.push_back({{{kListen, 2.0f}}, Input::Sibilant, 8000, kMixedBlocks});
        list.push_back(s);
    }
    return list;
}

class Lv2MatchesVst2 : public ::testing::TestWithParam<Scenario> {};

TEST_P(Lv2MatchesVst2, AudioAndMetersBitIdentical) {
    const Scenario& scenario = GetParam();
    Lv2Instance lv2(QUESSA_LV2_BUNDLE, scenario.rate);
    ASSERT_TRUE(lv2.ok()) << lv2.error;
    Vst2Reference vst(QUESSA_VST2_LIBRARY, static_cast<float>(scenario.rate), 4096);
    ASSERT_TRUE(vst.ok()) << vst.error;

    // The ports start at their defaults, as hosts set them.
    float plain[kNumAudibleParameters];
    for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
        plain[i] = table().parameters[i].defaultValue;
        lv2.control(i) = plain[i];
    }
    const auto applyFirst = [&](const std::vector<Setting>& settings) {
        for (const Setting& s : settings) {
            plain[s.index] = s.plain;
            lv2.control(s.index) = s.plain;
        }
    };
    applyFirst(scenario.segments.front().settings);
    // Both editions start from the same settings: the VST 2.x edition gets them
    // before it is switched on, the LV2 edition on the ports before its first run.
    for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
        vst.setNormalized(i, normalizedOf(i, plain[i]));
    }
    lv2.activate();
    vst.switchOn();
    // A witness built from the same code, in this program, shows what the
    // editions cannot: whether the plug-in slept.
    Quessa witness;
    witness.setSampleRate(scenario.rate);
    witness.setMaxBlockSize(4096);
    for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
        witness.setParameterPlain(i, plain[i]);
    }
    witness.activate();
    int64_t asleepFrames = 0;
    bool wokeAfterSleep = false;

    SignalSource source;
    std::vector<float> in[2], lv2Out[2], vstOut[2];
    int64_t position = 0;
    float maxReduction = 0.0f;
    bool first = true;
    for (const Segment& segment : scenario.segments) {
        if (!first) {
            for (const Setting& s : segment.settings) {
                lv2.control(s.index) = s.plain;
                vst.setNormalized(s.index, normalizedOf(s.index, s.plain));
                witness.setParameterPlain(s.index, s.plain);
            }
        }
        first = false;
        int32_t done = 0;
        size_t blockIndex = 0;
        while (done < segment.frames) {
            const int32_t size = std::min(segment.blocks[blockIndex++ % segment.blocks.size()],
                                          segment.frames - done);
            for (int c = 0; c < 2; ++c) {
                in[c].assign(static_cast<size_t>(size), 0.0f);
                lv2Out[c].assign(static_cast<size_t>(size), -7.0f);
                vstOut[c].assign(static_cast<size_t>(size), 9.0f);
            }
            source.fill(segment.input, in[0].data(), in[1].data(), size, scenario.rate);
            float* vstIn[2] = {in[0].data(), in[1].data()};
            float* vstOutP[2] = {vstOut[0].data(), vstOut[1].data()};
            vst.process(vstIn, vstOutP, size);
            std::vector<float> witnessOut[2] = {std::vector<float>(static_cast<size_t>(size)),
                                                std::vector<float>(static_cast<size_t>(size))};
            float* witnessOutP[2] = {witnessOut[0].data(), witnessOut[1].data()};
            const bool wasAsleep = QuessaTestView(witness).asleep();
            witness.runBlock(vstIn, witnessOutP, size);
            asleepFrames += QuessaTestView(witness).asleep() ? size : 0;
            wokeAfterSleep = wokeAfterSleep || (wasAsleep && !QuessaTestView(witness).asleep());
            float* lv2OutP[2] = {lv2Out[0].data(), lv2Out[1].data()};
            if (scenario.inPlace) {
                lv2Out[0] = in[0];
                lv2Out[1] = in[1];
                lv2.run(lv2OutP, lv2OutP, static_cast<uint32_t>(size));
            } else {
                lv2.run(vstIn, lv2OutP, static_cast<uint32_t>(size));
            }
            for (int c = 0; c < 2; ++c) {
                ASSERT_EQ(0, std::memcmp(lv2Out[c].data(), vstOut[c].data(),
                                         sizeof(float) * static_cast<size_t>(size)))
                    << "channel " << c << " differs in the block at frame " << position;
            }
            for (int32_t m = 0; m < 2; ++m) {
                const float vstMeter = plainOf(kGainRed + m, vst.getNormalized(kGainRed + m));
                ASSERT_EQ(vstMeter, lv2.meter(m)) << "meter " << m << " at frame " << position;
            }
            ASSERT_EQ(static_cast<float>(vst.initialDelay()), lv2.latency());
            maxReduction = std::max(maxReduction, lv2.meter(0));
            position += size;
            done += size;
        }
    }
    // The scenario made the plug-in work: it reduced something somewhere.
    EXPECT_GT(maxReduction, 1.0f);
    EXPECT_EQ(40.0f, lv2.latency());
    if (scenario.sleeps) {
        EXPECT_GT(asleepFrames, 50000) << "the plug-in did not sleep long";
        EXPECT_TRUE(wokeAfterSleep) << "the plug-in did not wake";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Lv2MatchesVst2, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

TEST(Lv2Descriptor, OnlyIndexZeroAndTheStableUri) {
    Lv2Instance lv2(QUESSA_LV2_BUNDLE, 48000.0);
    ASSERT_TRUE(lv2.ok()) << lv2.error;
    EXPECT_STREQ("urn:orvenna:quessa", lv2.descriptor->URI);
    void* handle = dlopen((std::string(QUESSA_LV2_BUNDLE) + "/quessa.so").c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle);
    const auto entry =
        reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(handle, "lv2_descriptor"));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(lv2.descriptor, entry(0));
    EXPECT_EQ(nullptr, entry(1));
    EXPECT_EQ(nullptr, entry(UINT32_MAX));
    dlclose(handle);
}

} // namespace
} // namespace quessa::testing
