// The CLAP edition against the VST 2.x edition: both libraries loaded as hosts load
// them, given the same plain settings at the same frames, must write the same audio and
// the same meters, bit for bit, and keep the same state chunk. The CLAP edition takes
// plain values in parameter events; the VST 2.x edition takes the normalized value the
// plug-in's own parameter mapping gives for them, so both hold the same value cells. A
// setting that arrives inside a CLAP block takes effect on its frame: the VST 2.x edition
// then runs the block in two parts with the setting between them. A program is loaded into
// the CLAP edition by its load key (preset load), into the VST 2.x edition by its program
// change, between blocks.
#include "ClapQuessa.h"
#include "deesser/Quessa.h"
#include "lv2/Vst2Reference.h"
#include "support/MatchScenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

// A setting's index for a program loaded by key: `plain` is the program's number.
constexpr int32_t kProgram = -1;

// Loads program `p` into the CLAP edition by its load key, as a host's preset browser does.
void loadProgramByKey(ClapQuessa& clap, float p) {
    const char* key = table().programs[static_cast<int32_t>(p)].slug;
    ASSERT_TRUE(clap.instance->loadPreset(kClapPresetLocationPlugin, nullptr, key)) << key;
}

std::vector<Scenario> scenarios() {
    // Settings that arrive inside a block take effect on their frame.
    Scenario inside{"SettingsInsideBlocks", 44100.0, false, {}};
    inside.segments.push_back({{}, Input::Sibilant, 8000, {512}});
    inside.segments.push_back({{{kThreshold, -48.0f}}, Input::Sibilant, 4000, {512}, 100});
    inside.segments.push_back(
        {{{kShape, 0.0f}, {kFrequency, 9000.0f}}, Input::Sibilant, 4000, {1024}, 1023});
    inside.segments.push_back({{{kPower, 0.0f}}, Input::Sibilant, 3000, {256}, 1});
    inside.segments.push_back(
        {{{kPower, 1.0f}, {kListen, 1.0f}}, Input::Sibilant, 3000, {300}, 150});
    // Each program loaded by its key in turn, with a setting moved between two of them and one
    // program loaded again after its values were changed; then the first program loaded into
    // silence long enough to fall asleep, and another one loaded while asleep.
    Scenario byKey{"ProgramLoadedByKey", 48000.0, false, {}};
    for (int32_t p = 0; p < table().numPrograms; ++p) {
        byKey.segments.push_back(
            {{{kProgram, static_cast<float>(p)}}, Input::Sibilant, 8000, {480, 37}});
        if (p == 3) {
            byKey.segments.push_back({{{kThreshold, -50.0f}}, Input::Sibilant, 4000, {256}, 99});
            byKey.segments.push_back({{{kProgram, 3.0f}}, Input::Sibilant, 4000, {256}});
        }
    }
    byKey.segments.push_back({{{kProgram, 0.0f}}, Input::Silence, 130000, {1024}});
    byKey.segments.push_back({{{kProgram, 1.0f}}, Input::Silence, 2000, {1024}});
    byKey.segments.push_back({{}, Input::Sibilant, 8000, {512}});
    byKey.sleeps = true;
    return {everyParameterScenario(),
            inside,
            shapesAndListenModesScenario(),
            sleepAndWakeScenario(),
            programValuesScenario("ProgramValues"),
            powerCrossfadeScenario(),
            inPlaceScenario(programSettings(table().programs[1])),
            byKey};
}

class ClapMatchesVst2 : public ::testing::TestWithParam<Scenario> {};

TEST_P(ClapMatchesVst2, AudioAndMetersBitIdentical) {
    const Scenario& scenario = GetParam();
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    Vst2Reference vst(QUESSA_VST2_LIBRARY, static_cast<float>(scenario.rate), 4096);
    ASSERT_TRUE(vst.ok()) << vst.error;

    // Both editions start from the same settings: the VST 2.x edition gets them before it is
    // switched on, the CLAP edition through a flush before it is activated.
    claphost::OutputEvents ignored;
    for (const Setting& s : scenario.segments.front().settings) {
        if (s.index == kProgram) {
            vst.setProgram(static_cast<int32_t>(s.plain));
            loadProgramByKey(clap, s.plain);
            continue;
        }
        vst.setNormalized(s.index, normalizedOf(s.index, s.plain));
        clap.set(s.index, s.plain);
    }
    clap.instance->flush(clap.events, ignored);
    clap.events.clear();
    ASSERT_TRUE(clap.activate(scenario.rate));
    vst.switchOn();
    // A witness built from the same code, in this program, shows what the editions cannot:
    // whether the plug-in slept.
    Quessa witness;
    witness.setSampleRate(scenario.rate);
    witness.setMaxBlockSize(4096);
    for (const Setting& s : scenario.segments.front().settings) {
        if (s.index == kProgram) {
            witness.setProgram(static_cast<int32_t>(s.plain));
        } else {
            witness.setParameterPlain(s.index, s.plain);
        }
    }
    witness.activate();
    int64_t asleepFrames = 0;
    bool wokeAfterSleep = false;

    SignalSource source;
    std::vector<float> in[2], clapOut[2], vstOut[2];
    int64_t position = 0;
    float maxReduction = 0.0f;
    bool first = true;
    for (const Segment& segment : scenario.segments) {
        int32_t done = 0;
        size_t blockIndex = 0;
        while (done < segment.frames) {
            const int32_t size = std::min(segment.blocks[blockIndex++ % segment.blocks.size()],
                                          segment.frames - done);
            // The segment's settings go with its first block, at frame `at` of it.
            const bool withSettings = !first && done == 0;
            const int32_t at = withSettings ? std::min(segment.at, size) : 0;
            for (int c = 0; c < 2; ++c) {
                in[c].assign(static_cast<size_t>(size), 0.0f);
                clapOut[c].assign(static_cast<size_t>(size), -7.0f);
                vstOut[c].assign(static_cast<size_t>(size), 9.0f);
            }
            source.fill(segment.input, in[0].data(), in[1].data(), size, scenario.rate);

            // The VST 2.x edition and the witness run the block in two parts when the
            // settings arrive inside it.
            const auto runWitness = [&](float** inputs, int32_t frames) {
                std::vector<float> scratch[2] = {std::vector<float>(static_cast<size_t>(frames)),
                                                 std::vector<float>(static_cast<size_t>(frames))};
                float* scratchP[2] = {scratch[0].data(), scratch[1].data()};
                const bool wasAsleep = witness.isAsleep();
                witness.runBlock(inputs, scratchP, frames);
                asleepFrames += witness.isAsleep() ? frames : 0;
                wokeAfterSleep = wokeAfterSleep || (wasAsleep && !witness.isAsleep());
            };
            float* vstIn[2] = {in[0].data(), in[1].data()};
            float* vstOutP[2] = {vstOut[0].data(), vstOut[1].data()};
            if (at > 0) {
                vst.process(vstIn, vstOutP, at);
                runWitness(vstIn, at);
                for (int c = 0; c < 2; ++c) {
                    vstIn[c] += at;
                    vstOutP[c] += at;
                }
            }
            if (withSettings) {
                for (const Setting& s : segment.settings) {
                    if (s.index == kProgram) { // between blocks: `at` is 0
                        vst.setProgram(static_cast<int32_t>(s.plain));
                        witness.setProgram(static_cast<int32_t>(s.plain));
                        loadProgramByKey(clap, s.plain);
                        continue;
                    }
                    vst.setNormalized(s.index, normalizedOf(s.index, s.plain));
                    witness.setParameterPlain(s.index, s.plain);
                    clap.set(s.index, s.plain, static_cast<uint32_t>(at));
                }
            }
            if (size > at) {
                vst.process(vstIn, vstOutP, size - at);
                runWitness(vstIn, size - at);
            }
            float* clapIn[2] = {in[0].data(), in[1].data()};
            float* clapOutP[2] = {clapOut[0].data(), clapOut[1].data()};
            if (scenario.inPlace) {
                clapOut[0] = in[0];
                clapOut[1] = in[1];
                ASSERT_EQ(CLAP_PROCESS_CONTINUE,
                          clap.process(clapOutP, clapOutP, static_cast<uint32_t>(size)));
            } else {
                ASSERT_EQ(CLAP_PROCESS_CONTINUE,
                          clap.process(clapIn, clapOutP, static_cast<uint32_t>(size)));
            }
            for (int c = 0; c < 2; ++c) {
                ASSERT_EQ(0, std::memcmp(clapOut[c].data(), vstOut[c].data(),
                                         sizeof(float) * static_cast<size_t>(size)))
                    << "channel " << c << " differs in the block at frame " << position;
            }
            for (int32_t m = kGainRed; m <= kDetector; ++m) {
                const float vstMeter = plainOf(m, vst.getNormalized(m));
                ASSERT_EQ(vstMeter, static_cast<float>(clap.plain(m)))
                    << "meter " << m << " at frame " << position;
                // What the host heard of the meter is its value now.
                ASSERT_EQ(1u, clap.sentValues.count(static_cast<clap_id>(m)));
                ASSERT_EQ(vstMeter, static_cast<float>(clap.sentValues[static_cast<clap_id>(m)]))
                    << "meter " << m << " as sent, at frame " << position;
            }
            maxReduction = std::max(maxReduction, static_cast<float>(clap.plain(kGainRed)));
            position += size;
            done += size;
        }
        first = false;
    }
    // The scenario made the plug-in work: it reduced something somewhere.
    EXPECT_GT(maxReduction, 1.0f);
    if (scenario.sleeps) {
        EXPECT_GT(asleepFrames, 50000) << "the plug-in did not sleep long";
        EXPECT_TRUE(wokeAfterSleep) << "the plug-in did not wake";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ClapMatchesVst2, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// Runs both editions over the same input for `frames` frames in blocks of `block`, and
// expects the same audio and meters.
void expectSameRun(ClapQuessa& clap, Vst2Reference& vst, SignalSource& source, int32_t frames,
                   int32_t block) {
    std::vector<float> in[2], a[2], b[2];
    for (int32_t done = 0; done < frames; done += block) {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(static_cast<size_t>(block), 0.0f);
            a[c].assign(static_cast<size_t>(block), 1.0f);
            b[c].assign(static_cast<size_t>(block), 2.0f);
        }
        source.fill(Input::Sibilant, in[0].data(), in[1].data(), block, 48000.0);
        float* inP[2] = {in[0].data(), in[1].data()};
        float* aP[2] = {a[0].data(), a[1].data()};
        float* bP[2] = {b[0].data(), b[1].data()};
        ASSERT_EQ(CLAP_PROCESS_CONTINUE, clap.process(inP, aP, static_cast<uint32_t>(block)));
        vst.process(inP, bP, block);
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(a[c], b[c]) << "channel " << c << " at frame " << done;
        }
        for (int32_t m = kGainRed; m <= kDetector; ++m) {
            ASSERT_EQ(plainOf(m, vst.getNormalized(m)), static_cast<float>(clap.plain(m)));
        }
    }
}

// A project moves between the editions: the CLAP state is the VST 2.x chunk, byte for byte,
// and each edition's state loaded into the other (while running) sounds the same after.
TEST(ClapState, IsTheVst2ChunkAndMovesBetweenEditions) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    Vst2Reference vst(QUESSA_VST2_LIBRARY, 48000.0f, 4096);
    ASSERT_TRUE(vst.ok()) << vst.error;
    ASSERT_TRUE(clap.activate(48000.0));
    vst.switchOn();
    SignalSource source;

    const Setting settings[] = {{kFrequency, 8100.0f}, {kThreshold, -37.5f}, {kShape, 0.0f},
                                {kListen, 1.0f},       {kWidth, 2.5f},       {kPower, 1.0f}};
    for (const Setting& s : settings) {
        clap.set(s.index, s.plain);
        vst.setNormalized(s.index, normalizedOf(s.index, s.plain));
    }
    expectSameRun(clap, vst, source, 4096, 256);

    const auto clapState = clap.instance->saveState();
    ASSERT_TRUE(clapState.has_value());
    EXPECT_EQ(vst.chunk(), *clapState);

    // The VST 2.x edition's chunk with other settings, loaded into the CLAP edition.
    Vst2Reference other(QUESSA_VST2_LIBRARY, 48000.0f, 4096);
    ASSERT_TRUE(other.ok()) << other.error;
    other.setNormalized(kThreshold, normalizedOf(kThreshold, -52.0f));
    other.setNormalized(kCutOffset, normalizedOf(kCutOffset, 5.0f));
    other.setNormalized(kPower, 0.0f);
    const std::vector<uint8_t> otherChunk = other.chunk();
    ASSERT_TRUE(clap.instance->loadState(otherChunk, 7)); // read in pieces of 7 bytes
    EXPECT_GE(clap.instance->rescans, 1) << "the host is told to read the values again";
    ASSERT_EQ(1, vst.setChunk(otherChunk));
    EXPECT_EQ(-52.0f, static_cast<float>(clap.plain(kThreshold)));
    EXPECT_EQ(1.0, *clap.instance->value(kPower)) << "Power off is CLAP's bypass on";
    expectSameRun(clap, vst, source, 4096, 500);

    // And back: the CLAP edition's state into the VST 2.x edition.
    ASSERT_TRUE(clap.instance->loadState(*clapState));
    ASSERT_EQ(1, vst.setChunk(*clapState));
    expectSameRun(clap, vst, source, 4096, 64);
}

// The values users and programs set, and the programs' own: a CLAP host reads each back as
// it set it (-24, not -23.999998), and a host that sends back what it read changes nothing.
// The core gets the same plain values as through the VST 2.x edition.
TEST(ClapValues, AHostReadsWhatItSetAndTheCoreGetsWhatVst2Gives) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    ASSERT_TRUE(clap.activate(48000.0));
    Vst2Reference vst(QUESSA_VST2_LIBRARY, 48000.0f, 4096);
    ASSERT_TRUE(vst.ok()) << vst.error;
    std::vector<Setting> settings = {
        {kOutput, -3.5f},     {kFrequency, 6500.0f}, {kThreshold, -24.0f}, {kRange, 8.0f},
        {kRelease, 55.0f},    {kRelease, 60.0f},     {kWidth, 2.5f},       {kCutOffset, -7.3f},
        {kThreshold, -30.0f}, {kFrequency, 7200.0f}};
    for (int32_t p = 0; p < table().numPrograms; ++p) {
        for (const Setting& s : programSettings(table().programs[p])) {
            settings.push_back(s);
        }
    }
    std::vector<float> silence(64, 0.0f), a(64), b(64);
    float* in[2] = {silence.data(), silence.data()};
    float* out[2] = {a.data(), b.data()};
    for (const Setting& s : settings) {
        SCOPED_TRACE(::testing::Message() << "parameter " << s.index << " at " << s.plain);
        clap.set(s.index, s.plain);
        ASSERT_EQ(CLAP_PROCESS_CONTINUE, clap.process(in, out, 64));
        vst.setNormalized(s.index, normalizedOf(s.index, s.plain));
        EXPECT_EQ(s.plain, static_cast<float>(clap.plain(s.index)));
        const std::vector<uint8_t> before = *clap.instance->saveState();
        clap.set(s.index, clap.plain(s.index)); // what the host read, handed back
        ASSERT_EQ(CLAP_PROCESS_CONTINUE, clap.process(in, out, 64));
        EXPECT_EQ(before, *clap.instance->saveState()) << "a value read and set back moved";
        EXPECT_EQ(vst.chunk(), before) << "the core's values differ from the VST 2.x edition's";
    }
}

} // namespace
} // namespace quessa::testing
