// The LV2 edition against the VST 2.x edition: both libraries loaded as hosts
// load them, given the same plain settings at the same blocks, must write the
// same audio and the same meters, bit for bit. The LV2 ports take plain values;
// the VST 2.x edition takes the normalized value the plug-in's own parameter
// mapping gives for them, so both hold the same value cells.
#include "Lv2Edition.h"
#include "Vst2Reference.h"
#include "deesser/Quessa.h"
#include "support/MatchScenarios.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

std::vector<Scenario> scenarios() {
    return {everyParameterScenario(), shapesAndListenModesScenario(), sleepAndWakeScenario(),
            // The programs applied in turn, as a host applies presets: every port at once.
            programValuesScenario("Presets"), powerCrossfadeScenario(),
            inPlaceScenario(programSettings(table().programs[1]))};
}

class Lv2MatchesVst2 : public ::testing::TestWithParam<Scenario> {};

TEST_P(Lv2MatchesVst2, AudioAndMetersBitIdentical) {
    const Scenario& scenario = GetParam();
    Lv2Edition edition(scenario.rate);
    ASSERT_EQ("", edition.error());
    lv2host::Instance& lv2 = edition.instance;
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
            const bool wasAsleep = witness.isAsleep();
            witness.runBlock(vstIn, witnessOutP, size);
            asleepFrames += witness.isAsleep() ? size : 0;
            wokeAfterSleep = wokeAfterSleep || (wasAsleep && !witness.isAsleep());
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

TEST(Lv2Descriptor, QuessaThenQuessaMonoUnderTheirStableUris) {
    const Lv2Edition edition(48000.0);
    ASSERT_EQ("", edition.error());
    const LV2_Descriptor* descriptor = edition.instance.descriptor();
    EXPECT_STREQ("urn:orvenna:quessa", descriptor->URI);
    // Loaded once more, the library gives the same descriptor, and no other.
    const lv2host::Library again(QUESSA_LV2_BUNDLE "/quessa.so");
    ASSERT_NE(nullptr, again.entry()) << again.error();
    EXPECT_EQ(descriptor, again.descriptor(0));
    ASSERT_NE(nullptr, again.descriptor(1));
    EXPECT_STREQ("urn:orvenna:quessa-mono", again.descriptor(1)->URI);
    EXPECT_EQ(nullptr, again.descriptor(2));
    EXPECT_EQ(nullptr, again.descriptor(UINT32_MAX));
    EXPECT_EQ(descriptor, again.find("urn:orvenna:quessa"));
    EXPECT_EQ(again.descriptor(1), again.find("urn:orvenna:quessa-mono"));
}

} // namespace
} // namespace quessa::testing
