// Quessa Mono in every edition against Quessa's VST 2.x edition: given the mono signal on both
// of Quessa's inputs and the same settings at the same blocks, each edition of Quessa Mono
// writes Quessa's left output and its meters, bit for bit, over the scenarios every edition
// runs (every parameter, shapes and listen modes, sleep and wake, the programs' values, the
// power crossfade, in-place buffers). Both keep one state format.
#include "clap/Instance.h"
#include "clap/Library.h"
#include "deesser/Quessa.h"
#include "lv2/Instance.h"
#include "lv2/Library.h"
#include "lv2/PortLayout.h"
#include "lv2/Vst2Reference.h"
#include "support/MatchScenarios.h"
#include "vst3/Instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

// Both the largest block announced to the editions and the length of the test's buffers, so a
// scenario's block sizes must not exceed it.
constexpr int32_t kMaxBlock = 4096;

// One edition of Quessa Mono as its host drives it: settings in plain units before the first
// block and at block starts, blocks of one channel, the meters in plain units.
class MonoEdition {
public:
    virtual ~MonoEdition() = default;
    // Empty while the edition is usable. Constructors fill it, and the VST 3 and CLAP editions may
    // also fill it in switchOn(), which is why the test checks it after both steps.
    std::string error;
    virtual void set(const Setting& s) = 0;
    virtual void switchOn() = 0;
    virtual void process(float* in, float* out, int32_t frames) = 0;
    virtual float meter(int32_t index) = 0;
};

// VST 2.x carries normalized values, so settings are converted on the way in and meters on the way
// out. Meters take the same route as those of the stereo reference, so the conversion itself adds
// no difference.
class Vst2Mono final : public MonoEdition {
public:
    explicit Vst2Mono(double rate)
        : vst_(QUESSA_VST2_MONO_LIBRARY, static_cast<float>(rate), kMaxBlock) {
        error = vst_.error;
    }
    void set(const Setting& s) override {
        vst_.setNormalized(s.index, normalizedOf(s.index, s.plain));
    }
    void switchOn() override { vst_.switchOn(); }
    void process(float* in, float* out, int32_t frames) override {
        vst_.process(&in, &out, frames);
    }
    float meter(int32_t index) override { return plainOf(index, vst_.getNormalized(index)); }

private:
    Vst2Reference vst_;
};

// Settings go straight into the control ports in plain units. library_ is declared before
// instance_ because the instance's descriptor is looked up in it during construction, and because
// members are destroyed in reverse order, which keeps the library there until the instance is
// gone.
class Lv2Mono final : public MonoEdition {
public:
    explicit Lv2Mono(double rate)
        : library_(QUESSA_LV2_BUNDLE "/quessa.so"),
          instance_(library_.find("urn:orvenna:quessa-mono"),
                    lv2host::layoutOf(quessaMonoDescription()), QUESSA_LV2_BUNDLE) {
        if (!instance_.instantiate(rate)) {
            error = library_.error() + instance_.error();
            return;
        }
        instance_.connectControls();
        // Control ports read the host's memory, so the defaults have to be written here; a
        // parameter that the scenario leaves out would otherwise not start from the value it has
        // in the reference.
        for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
            instance_.control(static_cast<uint32_t>(i)) = table().parameters[i].defaultValue;
        }
    }
    void set(const Setting& s) override {
        instance_.control(static_cast<uint32_t>(s.index)) = s.plain;
    }
    void switchOn() override { instance_.activate(); }
    void process(float* in, float* out, int32_t frames) override {
        instance_.run(&in, &out, static_cast<uint32_t>(frames));
    }
    float meter(int32_t index) override {
        // Meters are counted from the first one: kGainRed is meter 0, the index after it meter 1.
        return instance_.meter(static_cast<uint32_t>(index - kGainRed));
    }

private:
    lv2host::Library library_;
    lv2host::Instance instance_;
};

// Drives the class at index 1 of the VST 3 library. The rate is kept until switchOn(), since setup
// follows the first settings.
class Vst3Mono final : public MonoEdition {
public:
    explicit Vst3Mono(double rate) : vst3_(QUESSA_VST3_LIBRARY, 1), rate_(rate) {
        error = vst3_.error;
        // process() passes the address of a single channel pointer as the channel array, so a
        // class with two channels would read past it.
        if (error.empty() && vst3_.channels != 1) {
            error = "the second class has " + std::to_string(vst3_.channels) + " channels";
        }
    }
    // VST 3's bypass is Power inverted.
    void set(const Setting& s) override {
        const float v = normalizedOf(s.index, s.plain);
        // Power 1 becomes bypass 0, and Power 0 becomes bypass 1.
        vst3_.setParameter(static_cast<v3_param_id>(s.index), s.index == kPower ? 1.0 - v : v);
    }
    void switchOn() override {
        if (vst3_.setup(rate_, kMaxBlock) != V3_OK) {
            error = "setup refused";
        }
        vst3_.switchOn();
    }
    void process(float* in, float* out, int32_t frames) override {
        // A fatal assertion returns from this method alone; the test's loop carries on with its
        // own comparisons.
        ASSERT_EQ(V3_OK, vst3_.process(&in, &out, frames));
    }
    float meter(int32_t index) override {
        // Narrowed to float before the conversion, so plainOf() gets the same type of input as for
        // the reference's meter.
        return plainOf(index, static_cast<float>(vst3_.parameter(static_cast<v3_param_id>(index))));
    }

private:
    vst3host::Instance vst3_;
    double rate_;
};

// Settings are queued as events and delivered in one go, by the flush in switchOn() or with the
// next block. The queue is emptied after each delivery; otherwise old settings would be sent again
// with later blocks.
class ClapMono final : public MonoEdition {
public:
    explicit ClapMono(double rate) : library_(QUESSA_CLAP_LIBRARY), rate_(rate) {
        error = library_.error();
        // With a library that failed to load, instance_ stays null, so the caller must look at
        // error before calling anything else.
        if (error.empty()) {
            instance_ = std::make_unique<claphost::Instance>(library_, "com.orvenna.quessa-mono");
            error = instance_->problem();
        }
    }
    // CLAP's bypass is Power inverted.
    void set(const Setting& s) override {
        events_.addValue(static_cast<clap_id>(s.index),
                         s.index == kPower ? 1.0 - s.plain : s.plain);
    }
    void switchOn() override {
        claphost::OutputEvents ignored;
        // Flushed before activation, so that the first settings are in place when processing
        // starts, as in the other editions, and do not arrive as changes within the first block.
        instance_->flush(events_, ignored);
        events_.clear();
        if (!instance_->activate(rate_, 1, kMaxBlock) || !instance_->startProcessing()) {
            error = "not activated";
        }
    }
    void process(float* in, float* out, int32_t frames) override {
        claphost::OutputEvents sent;
        ASSERT_EQ(CLAP_PROCESS_CONTINUE,
                  instance_->process(&in, &out, static_cast<uint32_t>(frames), events_, sent));
        events_.clear();
    }
    float meter(int32_t index) override {
        // Plain units already, so no conversion as in the VST editions; the value is narrowed to
        // float for the exact comparison.
        return static_cast<float>(*instance_->value(static_cast<clap_id>(index)));
    }

private:
    claphost::Library library_; // unloaded after the instance
    std::unique_ptr<claphost::Instance> instance_;
    claphost::InputEvents events_;
    double rate_;
};

// Any name other than the first three gives the CLAP edition, so a new name in the suite's list
// needs its own branch here.
std::unique_ptr<MonoEdition> monoEdition(const std::string& edition, double rate) {
    if (edition == "Vst2") {
        return std::make_unique<Vst2Mono>(rate);
    }
    if (edition == "Lv2") {
        return std::make_unique<Lv2Mono>(rate);
    }
    if (edition == "Vst3") {
        return std::make_unique<Vst3Mono>(rate);
    }
    return std::make_unique<ClapMono>(rate);
}

std::vector<Scenario> scenarios() {
    return {everyParameterScenario(), shapesAndListenModesScenario(),
            sleepAndWakeScenario(),   programValuesScenario("Programs"),
            powerCrossfadeScenario(), inPlaceScenario(programSettings(table().programs[1]))};
}

class QuessaMonoIsQuessasLeftChannel
    : public ::testing::TestWithParam<std::tuple<std::string, Scenario>> {};

// Runs the stereo reference and one mono edition side by side through the scenario's segments.
// Comparing after each block makes the failure message name the first block where they part,
// before the difference can spread through later state.
TEST_P(QuessaMonoIsQuessasLeftChannel, AudioAndMetersBitIdentical) {
    const std::string& edition = std::get<0>(GetParam());
    const Scenario& scenario = std::get<1>(GetParam());
    std::unique_ptr<MonoEdition> mono = monoEdition(edition, scenario.rate);
    ASSERT_EQ("", mono->error);
    Vst2Reference stereo(QUESSA_VST2_LIBRARY, static_cast<float>(scenario.rate), kMaxBlock);
    ASSERT_TRUE(stereo.ok()) << stereo.error;

    // Both start from the same settings, given before they are switched on.
    for (const Setting& s : scenario.segments.front().settings) {
        stereo.setNormalized(s.index, normalizedOf(s.index, s.plain));
        mono->set(s);
    }
    stereo.switchOn();
    mono->switchOn();
    ASSERT_EQ("", mono->error);

    SignalSource source;
    std::vector<float> left(kMaxBlock), right(kMaxBlock), signal(kMaxBlock), outL(kMaxBlock),
        outR(kMaxBlock), monoOut(kMaxBlock);
    int64_t position = 0;
    float maxReduction = 0.0f;
    bool first = true;
    for (const Segment& segment : scenario.segments) {
        // The first segment's settings were given before switching on; giving them again would
        // turn a starting state into a change at the first block.
        if (!first) {
            for (const Setting& s : segment.settings) {
                stereo.setNormalized(s.index, normalizedOf(s.index, s.plain));
                mono->set(s);
            }
        }
        first = false;
        // Block sizes repeat in a cycle and the last is cut to fit. With blocks of 64 and 100 and
        // a segment of 200 frames, the sizes are 64, 100 and min(64, 36) = 36. The list must not
        // be empty, as its length is the divisor.
        for (int32_t done = 0, b = 0; done < segment.frames; ++b) {
            const int32_t size =
                std::min(segment.blocks[static_cast<size_t>(b) % segment.blocks.size()],
                         segment.frames - done);
            source.fill(segment.input, left.data(), right.data(), size, scenario.rate);
            // The mono edition gets a buffer of its own, so that processing in place overwrites
            // neither of the reference's inputs.
            std::copy(left.begin(), left.begin() + size, signal.begin());
            // Quessa gets the mono signal on both inputs.
            std::copy(left.begin(), left.begin() + size, right.begin());
            float* in[2] = {left.data(), right.data()};
            float* out[2] = {outL.data(), outR.data()};
            stereo.process(in, out, size);
            float* monoIn = signal.data();
            // In place, the result lands in signal and monoOut stays unused; the reference keeps
            // separate outputs either way.
            float* monoOutput = scenario.inPlace ? monoIn : monoOut.data();
            mono->process(monoIn, monoOutput, size);
            // Compares bytes, which is stricter than ==: 0.0 and -0.0 count as different, and
            // equal NaN patterns as the same.
            ASSERT_EQ(
                0, std::memcmp(monoOutput, outL.data(), sizeof(float) * static_cast<size_t>(size)))
                << "the block at frame " << position;
            // Relies on the meters' indices being consecutive from kGainRed to kDetector.
            for (int32_t m = kGainRed; m <= kDetector; ++m) {
                ASSERT_EQ(plainOf(m, stereo.getNormalized(m)), mono->meter(m))
                    << "meter " << m << " at frame " << position;
            }
            maxReduction =
                std::max(maxReduction, plainOf(kGainRed, stereo.getNormalized(kGainRed)));
            done += size;
            position += size;
        }
    }
    // Guards against an empty success: if the scenario never made the plug-in reduce anything, two
    // editions that merely copy their input would match as well.
    EXPECT_GT(maxReduction, 1.0f) << "nothing was cut: the scenario shows little";
}

// Four editions by six scenarios make 24 cases.
INSTANTIATE_TEST_SUITE_P(
    Editions, QuessaMonoIsQuessasLeftChannel,
    ::testing::Combine(::testing::Values("Vst2", "Lv2", "Vst3", "Clap"),
                       ::testing::ValuesIn(scenarios())),
    [](const ::testing::TestParamInfo<std::tuple<std::string, Scenario>>& info) {
        // GoogleTest requires these names to be unique and made of letters, digits and
        // underscores, so scenario names have to keep to that too.
        return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
    });

// One state format: with the same settings, Quessa and Quessa Mono save the same chunk, and a
// chunk saved by either loads in the other, in every edition that keeps the chunk.
TEST(QuessaMonoState, OneFormatBothWaysInEveryEdition) {
    // Power is off here, so the editions that show it inverted, as bypass, must still write it
    // back the way the chunk holds it.
    const Setting settings[] = {{kThreshold, -41.5f},
                                {kFrequency, 7300.0f},
                                {kShape, 0.0f},
                                {kRelease, 90.0f},
                                {kPower, 0.0f}};
    // VST 2.x: two libraries.
    Vst2Reference stereo2(QUESSA_VST2_LIBRARY, 48000.0f, kMaxBlock);
    Vst2Reference mono2(QUESSA_VST2_MONO_LIBRARY, 48000.0f, kMaxBlock);
    ASSERT_TRUE(stereo2.ok() && mono2.ok()) << stereo2.error << mono2.error;
    // Compared before any setting is made, so that differing defaults are not mistaken for a fault
    // in loading.
    EXPECT_EQ(stereo2.chunk(), mono2.chunk()) << "defaults";
    for (const Setting& s : settings) {
        stereo2.setNormalized(s.index, normalizedOf(s.index, s.plain));
    }
    const std::vector<uint8_t> chunk = stereo2.chunk();
    EXPECT_EQ(1, mono2.setChunk(chunk));
    EXPECT_EQ(chunk, mono2.chunk());
    // One more change, made in the mono instance alone, so the way back carries something Quessa
    // was not given directly.
    mono2.setNormalized(kRange, normalizedOf(kRange, 4.0f));
    const std::vector<uint8_t> monoChunk = mono2.chunk();
    EXPECT_EQ(1, stereo2.setChunk(monoChunk));
    EXPECT_EQ(monoChunk, stereo2.chunk());

    // VST 3: the bundle's two classes, component states.
    vst3host::Instance stereo3(QUESSA_VST3_LIBRARY, 0);
    vst3host::Instance mono3(QUESSA_VST3_LIBRARY, 1);
    ASSERT_TRUE(stereo3.ok() && mono3.ok()) << stereo3.error << mono3.error;
    // The chunks come from the VST 2.x instances and are loaded crosswise: Quessa's into the mono
    // class, Quessa Mono's into the stereo class. This checks the format across editions as well
    // as across the two plug-ins.
    ASSERT_EQ(V3_OK, mono3.setState(chunk));
    EXPECT_EQ(chunk, mono3.state());
    ASSERT_EQ(V3_OK, stereo3.setState(monoChunk));
    EXPECT_EQ(monoChunk, stereo3.state());
    // Now directly from class to class. stereo3 held monoChunk until here, so reading back chunk
    // shows that the load replaced its state.
    ASSERT_EQ(V3_OK, stereo3.setState(mono3.state()));
    EXPECT_EQ(chunk, stereo3.state());

    // CLAP: the file's two plug-ins.
    claphost::Library library(QUESSA_CLAP_LIBRARY);
    ASSERT_EQ("", library.error());
    claphost::Instance stereoClap(library, "com.orvenna.quessa");
    claphost::Instance monoClap(library, "com.orvenna.quessa-mono");
    ASSERT_EQ("", stereoClap.problem() + monoClap.problem());
    // Neither instance has been given a setting yet, so this compares the defaults; the loads
    // below cross over as for VST 3.
    EXPECT_EQ(*stereoClap.saveState(), *monoClap.saveState()) << "defaults";
    ASSERT_TRUE(monoClap.loadState(chunk));
    EXPECT_EQ(chunk, *monoClap.saveState());
    ASSERT_TRUE(stereoClap.loadState(monoChunk));
    EXPECT_EQ(monoChunk, *stereoClap.saveState());
}

} // namespace
} // namespace quessa::testing
