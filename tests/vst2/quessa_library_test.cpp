// The de-esser library as a host sees it: its effect record, its answers to
// the dispatcher, and torture input through the real entry point.
#include "HostFixture.h"

#include "QuessaObject.h"
#include "framework/FloatingPointMode.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qvx::testing {
namespace {

// Drives the real de-esser library through its entry point and compares its answers, parameter
// values and audio with fixed expectations. Most tests open an instance, set it up through the
// dispatcher or setParameter, push blocks through host.process, and then read the outputs, the
// parameters or the host's log. Suites derived from this fixture repeat that path over tables of
// torture signals, decaying tails and resets after bad samples. Where they set the sample rate and
// block size, they do so before effMainsChanged turns processing on. The denormal suite also looks
// inside the object through a test view.
class QuessaTest : public HostFixture {
protected:
    QuessaTest() : HostFixture(QUESSA_LIBRARY_PATH) {}
};

// These are the indices the host uses, so each value must match the plug-in's own order. Index 7
// has no name here, but the loops up to kQuessaParameterCount still reach it.
enum QuessaParameter : int32_t {
    kOutput = 0,
    kFrequency = 1,
    kThreshold = 2,
    kRange = 3,
    kShape = 4,
    kListen = 5,
    kRelease = 6,
    kCutOffset = 8,
    kPower = 9,
    kGainRed = 10,
    kDetector = 11,
    kQuessaParameterCount = 12,
};

TEST_F(QuessaTest, RecordDescribesTheDeEsser) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, vst2::kEffectMagic);
    // The same seven programs are listed by name in ProgramNamesInFactoryOrder; a new program
    // changes both.
    EXPECT_EQ(effect->numPrograms, 7);
    EXPECT_EQ(effect->numParams, 12);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->flags, 0x30);
    // The plug-in also answers 40 as its tail size, so a change to the delay probably touches both
    // expectations.
    EXPECT_EQ(effect->initialDelay, 40);
    EXPECT_EQ(effect->ioRatio, 1.0f);
    EXPECT_EQ(effect->uniqueID, 0x5A713465); // "Zq4e"
    EXPECT_EQ(effect->version, 1202);
    EXPECT_EQ(effect->process, nullptr);
    EXPECT_EQ(effect->processDoubleReplacing, nullptr);
    EXPECT_EQ(effect->user, nullptr);
}

TEST_F(QuessaTest, IdentityAndFixedAnswers) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    const struct {
        int32_t opcode;
        const char* text;
    } texts[] = {{vst2::effGetEffectName, "Quessa"},
                 {vst2::effGetVendorString, "Orvenna"},
                 {vst2::effGetProductString, "Quessa"}};
    for (const auto& t : texts) {
        // A fresh buffer for each query keeps a text left by the previous one from passing the
        // check; two of the expected texts are equal.
        CanaryBuffer buffer;
        EXPECT_EQ(host.dispatch(effect, t.opcode, 0, 0, buffer.text()), 1);
        EXPECT_TRUE(buffer.holdsExactly(t.text));
    }
    EXPECT_EQ(host.dispatch(effect, vst2::effGetVendorVersion), 1202);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetTailSize), 40);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetPlugCategory), vst2::kPlugCategEffect);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetNumMidiInputChannels), 0);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetNumMidiOutputChannels), 0);
    // The answer 0 to the bypass call agrees with the -1 for "bypass" in the table below.
    EXPECT_EQ(host.dispatch(effect, vst2::effSetBypass, 0, 1), 0);
    // In the VST 2 convention 1 means yes, -1 means no and 0 means don't know. A capability the
    // plug-in does not recognise should therefore give 0, not -1.
    const struct {
        const char* text;
        intptr_t answer;
    } capabilities[] = {{"receiveVstEvents", -1},  {"receiveVstMidiEvent", -1},
                        {"sendVstEvents", -1},     {"sendVstMidiEvent", -1},
                        {"receiveVstTimeInfo", 1}, {"bypass", -1},
                        {"offline", -1},           {"midiProgramNames", 0}};
    for (const auto& c : capabilities) {
        EXPECT_EQ(host.dispatch(effect, vst2::effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer)
            << c.text;
    }
}

TEST_F(QuessaTest, ProgramNamesInFactoryOrder) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // The position is the program number that effSetProgram takes: 1 selects "Vocal Ess".
    // Reordering the list would change what a stored number selects.
    const char* names[] = {"Default",         "Vocal Ess",    "Tight Hats", "Crash & Ride",
                           "Harsh Overheads", "Drum Bus Air", "Mix Bus"};
    for (int32_t i = 0; i < 7; ++i) {
        CanaryBuffer buffer;
        EXPECT_EQ(host.dispatch(effect, vst2::effGetProgramNameIndexed, i, 0, buffer.text()), 1);
        EXPECT_TRUE(buffer.holdsExactly(names[i])) << i;
    }
    // Index 7 is the first one past the end; it must be refused without writing even a terminator.
    CanaryBuffer beyond;
    EXPECT_EQ(host.dispatch(effect, vst2::effGetProgramNameIndexed, 7, 0, beyond.text()), 0);
    EXPECT_TRUE(beyond.untouched());
}

TEST_F(QuessaTest, ParameterPropertiesOfTheDeEsser) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // Short labels are cut to seven characters, which leaves room for the terminator in eight:
    // "Frequency" becomes "Frequen" and "Cut Offset" becomes "Cut Off". For a list parameter
    // maxInteger is the index of the last choice, so Listen with three choices gives 2 and Shape
    // with two gives 1.
    const struct {
        int32_t index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
        int32_t maxInteger;
    } cases[] = {{kOutput, "Output", "Output", 0, 0},
                 {kFrequency, "Frequency", "Frequen", 0, 0},
                 {kShape, "Shape", "Shape", 0x0A, 1},
                 {kListen, "Listen", "Listen", 0x0A, 2},
                 {kCutOffset, "Cut Offset", "Cut Off", 0, 0},
                 {kPower, "Power", "Power", vst2::kVstParameterIsSwitch, 0}};
    for (const auto& c : cases) {
        vst2::VstParameterProperties properties;
        // Filling the structure with a non-zero pattern makes a field that the plug-in forgets to
        // write fail, including those expected to be 0.
        std::memset(&properties, 0xA5, sizeof(properties));
        ASSERT_EQ(host.dispatch(effect, vst2::effGetParameterProperties, c.index, 0, &properties),
                  1);
        EXPECT_STREQ(properties.label, c.label);
        EXPECT_STREQ(properties.shortLabel, c.shortLabel);
        EXPECT_EQ(properties.flags, c.flags) << c.label;
        EXPECT_EQ(properties.minInteger, 0) << c.label;
        EXPECT_EQ(properties.maxInteger, c.maxInteger) << c.label;
    }
}

TEST_F(QuessaTest, ParametersFromTheHostAndFromText) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    effect->setParameter(effect, kRange, 1.7f);
    // Values above the range are clamped to 1.0, not ignored.
    EXPECT_EQ(effect->getParameter(effect, kRange), 1.0f);
    // The snapshot is taken after the clamped write, so what follows must leave each parameter
    // exactly as it is now.
    std::vector<float> before;
    for (int32_t i = 0; i < kQuessaParameterCount; ++i) {
        before.push_back(effect->getParameter(effect, i));
    }
    // One index below the range and one just past it: both writes must be dropped, and reading
    // past the end answers 0.0.
    effect->setParameter(effect, -1, 0.5f);
    effect->setParameter(effect, kQuessaParameterCount, 0.5f);
    EXPECT_EQ(effect->getParameter(effect, kQuessaParameterCount), 0.0f);

    const auto set = [&](int32_t index, const char* text) {
        // The dispatcher takes a non-const pointer, so the text goes into a writable copy.
        std::string copy = text;
        return host.dispatch(effect, vst2::effString2Parameter, index, 0, copy.data());
    };
    // Refused texts answer 0. Choice names are matched with their case, so "delta" fails where
    // "Delta" works further down, and a choice number such as "1" is no substitute for the name.
    EXPECT_EQ(set(kListen, "delta"), 0);
    EXPECT_EQ(set(kListen, "1"), 0);
    EXPECT_EQ(set(kFrequency, "abc"), 0);
    EXPECT_EQ(set(kPower, "On"), 0);
    for (int32_t i = 0; i < kQuessaParameterCount; ++i) {
        EXPECT_EQ(effect->getParameter(effect, i), before[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(set(kListen, "Delta"), 1);
    // Delta is the second of three choices, so its normalized value is 1 / 2.
    EXPECT_EQ(effect->getParameter(effect, kListen), 0.5f);
    EXPECT_EQ(set(kFrequency, "8000 Hz"), 1);
    // Frequency is logarithmic from 3000 to 14000 Hz: ln(2.667) / ln(4.667) is about 0.981 /
    // 1.540, or 0.637. The tolerance covers the plug-in's float rounding.
    EXPECT_NEAR(effect->getParameter(effect, kFrequency),
                std::log(8000.0 / 3000.0) / std::log(14000.0 / 3000.0), 1e-5);
    // Power takes a number as text, although it refused "On" above.
    EXPECT_EQ(set(kPower, "0"), 1);
    EXPECT_EQ(effect->getParameter(effect, kPower), 0.0f);
}

// A program switch between blocks resets the de-esser once, which reports
// parameters 0 to 9 to the host once, with the program's values.
TEST_F(QuessaTest, ProgramSwitchIsReportedOnceAfterTheNextBlock) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    AudioBuffers in(2, 64);
    AudioBuffers out(2, 64);
    // These blocks let the instance send whatever it reports at the start; clearRecords then drops
    // it, so the counts below belong to the program switch.
    host.process(effect, in.channels(), out.channels(), 64);
    host.process(effect, in.channels(), out.channels(), 64);
    host.clearRecords();

    host.dispatch(effect, vst2::effSetProgram, 0, 1);      // "Vocal Ess"
    EXPECT_EQ(effect->getParameter(effect, kShape), 0.0f); // "Bell"
    EXPECT_EQ(effect->getParameter(effect, kPower), 1.0f);
    // The new values can be read at once, but the host hears of them only when a block is
    // processed.
    EXPECT_TRUE(host.requestsOf(vst2::audioMasterAutomate).empty());
    host.process(effect, in.channels(), out.channels(), 64);
    // The second block would expose a report that is repeated with each block.
    host.process(effect, in.channels(), out.channels(), 64);
    std::vector<int> reports(kQuessaParameterCount, 0);
    for (const HostRequest& request : host.requestsOf(vst2::audioMasterAutomate)) {
        // The index is used to address the vector below, so it must be proven in range before
        // that.
        ASSERT_GE(request.index, 0);
        ASSERT_LT(request.index, kQuessaParameterCount);
        ++reports[static_cast<size_t>(request.index)];
        // Parameters 10 and 11 may be reported too, but neither their values nor their counts are
        // checked, since the switch promises reports for 0 to 9 only.
        if (request.index < 10) {
            EXPECT_EQ(request.opt, effect->getParameter(effect, request.index));
        }
    }
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(reports[static_cast<size_t>(i)], 1) << i;
    }
}

// A block of hiss-like noise from a fixed seed (a linear congruential
// generator), full scale.
std::vector<float> hiss(int32_t frames, uint32_t seed) {
    std::vector<float> signal(static_cast<size_t>(frames));
    uint32_t state = seed;
    for (float& sample : signal) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed state
        // would overflow with undefined behaviour.
        state = state * 1664525u + 1013904223u;
        // The shift leaves 24 bits, 0 to 16777215. Subtracting 2^23 and dividing by 2^23 maps them
        // to -1.0 up to just below 1.0: 0 gives -1.0 and 8388608 gives 0.0. Each such value fits a
        // float exactly.
        sample = static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / 8388608.0f;
    }
    return signal;
}

// Two instances processed block by block in turn give exactly what each gives
// alone: they share no state.
TEST_F(QuessaTest, InterleavedInstancesProcessIndependently) {
    constexpr int32_t kFrames = 96;
    constexpr int kBlocks = 6;
    // Feeds each effect in turn with one block before moving to the next block, and returns the
    // left output of each effect as one long signal.
    const auto run = [&](std::vector<vst2::AEffect*> effects) {
        std::vector<std::vector<float>> outputs(effects.size());
        for (int b = 0; b < kBlocks; ++b) {
            for (size_t e = 0; e < effects.size(); ++e) {
                // The seed depends on the effect's place in the list and on the block. The effect
                // in place 0 hears seeds 0 to 5 whether it runs alone or with a second one, which
                // makes its two outputs comparable.
                const std::vector<float> signal =
                    hiss(kFrames, static_cast<uint32_t>(e * 7919 + static_cast<size_t>(b)));
                AudioBuffers in(2, kFrames);
                in.data[0] = signal;
                in.data[1] = signal;
                // Assigning the vectors may move their storage, so the channel pointers have to be
                // taken again.
                in.pointers = {in.data[0].data(), in.data[1].data()};
                AudioBuffers out(2, kFrames);
                host.process(effects[e], in.channels(), out.channels(), kFrames);
                outputs[e].insert(outputs[e].end(), out.data[0].begin(), out.data[0].end());
            }
        }
        return outputs;
    };
    vst2::AEffect* alone = open();
    ASSERT_NE(alone, nullptr);
    alone->setParameter(alone, 2, 0.2f); // threshold low enough to cut
    const std::vector<float> reference = run({alone})[0];
    host.close(alone);
    // A silent reference would make the equality below pass without proving anything.
    ASSERT_NE(reference, std::vector<float>(reference.size(), 0.0f));

    vst2::AEffect* first = open();
    vst2::AEffect* second = open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first instance repeats the threshold of the lone one, and the second gets a different
    // one, so a setting that leaks between them shows up in the first output.
    first->setParameter(first, 2, 0.2f);
    second->setParameter(second, 2, 0.9f);
    const std::vector<std::vector<float>> together = run({first, second});
    EXPECT_EQ(together[0], reference);
    EXPECT_NE(together[1], reference);
}

// ---- Torture input through the real entry point ------------------------------------

struct TortureCase {
    const char* what;
    // The frame number runs on across blocks, so the impulse occurs once in the whole run and not
    // at the start of each block.
    std::function<float(int64_t frame, int channel)> signal;
    // False for signals that contain NaN or infinity: their output may be non-finite, but the
    // floating-point mode and the parameter ranges are still checked.
    bool finiteInput;
};

// GoogleTest uses this operator to print the case by its name when a test fails.
std::ostream& operator<<(std::ostream& out, const TortureCase& c) {
    return out << c.what;
}

// 1e-38 lies just below FLT_MIN, about 1.18e-38, so it is already subnormal, while the "smallest
// normal" case sits right on the border.
const TortureCase kTorture[] = {
    {"silence", [](int64_t, int) { return 0.0f; }, true},
    {"impulse", [](int64_t n, int) { return n == 0 ? 1.0f : 0.0f; }, true},
    {"denormal range", [](int64_t n, int) { return n % 2 == 0 ? 1e-38f : -1e-38f; }, true},
    {"constant denormal", [](int64_t, int) { return 1e-38f; }, true},
    {"smallest normal", [](int64_t n, int c) { return (n + c) % 2 == 0 ? FLT_MIN : -FLT_MIN; },
     true},
    {"full-scale hiss",
     [](int64_t n, int c) {
         // The sign of a sine advancing 0.9 radians per frame gives an uneven sequence of
         // full-scale steps, and the channel offset makes left and right differ.
         return std::sin(0.9f * static_cast<float>(n) + static_cast<float>(c)) > 0.0f ? 1.0f
                                                                                      : -1.0f;
     },
     true},
    {"NaN", [](int64_t, int) { return std::numeric_limits<float>::quiet_NaN(); }, false},
    {"infinity", [](int64_t n, int) { return n % 3 == 0 ? INFINITY : 0.5f; }, false},
};

// The bool selects in-place processing, where input and output share their buffers.
class QuessaTortureTest : public QuessaTest,
                          public ::testing::WithParamInterface<std::tuple<TortureCase, bool>> {};

TEST_P(QuessaTortureTest, SurvivesOddBlocksAndKeepsFiniteInputFinite) {
    const TortureCase& c = std::get<0>(GetParam());
    const bool inPlace = std::get<1>(GetParam());
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    host.dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effect, vst2::effSetBlockSize, 0, 256);
    host.dispatch(effect, vst2::effMainsChanged, 0, 1);
    effect->setParameter(effect, 2, 0.0f); // threshold -60 dB: the core works hard

    // Taken before the first block: the plug-in may change the mode while it processes, but must
    // give the thread back as it found it, or the host's own arithmetic would run in a changed
    // mode.
    const FpControl modeBefore = readFpControl();
    int64_t frame = 0;
    // 333 and 1000 exceed the announced block size of 256, and the others include tiny and odd
    // lengths. The filters carry their state from one block to the next, 1536 frames in all.
    for (int32_t frames : {1, 7, 64, 129, 333, 1000, 2}) {
        AudioBuffers in(2, frames);
        AudioBuffers separate(2, frames, 3.0f);
        for (int ch = 0; ch < 2; ++ch) {
            for (int32_t n = 0; n < frames; ++n) {
                in.data[static_cast<size_t>(ch)][static_cast<size_t>(n)] = c.signal(frame + n, ch);
            }
        }
        // In place, the plug-in writes over the input it is still reading, so a sample must be
        // read before its output is stored.
        float** outputs = inPlace ? in.channels() : separate.channels();
        host.process(effect, in.channels(), outputs, frames);
        // The counter moves on before the checks, so the failure message subtracts the block
        // length again to name the right frame.
        frame += frames;
        if (c.finiteInput) {
            for (int ch = 0; ch < 2; ++ch) {
                for (int32_t n = 0; n < frames; ++n) {
                    // ASSERT stops at the first bad sample; otherwise one failure could repeat for
                    // thousands of frames.
                    ASSERT_TRUE(std::isfinite(outputs[ch][n]))
                        << "frame " << frame - frames + n << " channel " << ch;
                }
            }
        }
    }
    EXPECT_EQ(fpMode(readFpControl()), fpMode(modeBefore));
    for (int32_t i = 0; i < kQuessaParameterCount; ++i) {
        const float value = effect->getParameter(effect, i);
        // Both comparisons are false for NaN, so a NaN parameter fails as well. This matters after
        // the non-finite inputs, which must not reach the values the host reads.
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << "parameter " << i << " = " << value;
    }
}

// Eight signals, each with separate and with shared buffers, give sixteen tests.
INSTANTIATE_TEST_SUITE_P(Inputs, QuessaTortureTest,
                         ::testing::Combine(::testing::ValuesIn(kTorture), ::testing::Bool()));

// ---- Denormal numbers -------------------------------------------------------------

// Where a subnormal number sits among some values, or "none".
template <typename Values> std::string firstSubnormal(const Values& values) {
    // Counted by hand because the range-for also accepts plain arrays, such as the state list
    // below.
    size_t i = 0;
    for (const float v : values) {
        // Zero has a class of its own, so a value flushed to zero passes.
        if (std::fpclassify(v) == FP_SUBNORMAL) {
            char text[64];
            std::snprintf(text, sizeof text, "entry %zu = %g", i, static_cast<double>(v));
            // Returning the place and value as text lets a comparison with "none" print the
            // culprit in the failure message.
            return text;
        }
        ++i;
    }
    return "none";
}

struct DenormalCase {
    const char* what;
    float listen; // normalized: 0 Output, 0.5 Delta, 1 Detector
    float shape;  // normalized: 0 Bell, 1 Shelf
};

std::ostream& operator<<(std::ostream& out, const DenormalCase& c) {
    return out << c.what;
}

// Each listen mode puts other filters on the output: the cut filters (Output,
// Delta) or the detector band (Detector).
const DenormalCase kDenormalCases[] = {
    {"output, shelf", 0.0f, 1.0f}, {"output, bell", 0.0f, 0.0f}, {"delta, shelf", 0.5f, 1.0f},
    {"delta, bell", 0.5f, 0.0f},   {"detector", 1.0f, 1.0f},
};

class QuessaDenormalTest : public QuessaTest, public ::testing::WithParamInterface<DenormalCase> {};

// Silence, an impulse, a constant 1e-38, the smallest normal number, then 256
// silent blocks: with a 10 ms release the envelopes and filter tails decay
// through the subnormal range within those blocks. Neither the output nor the
// state that can be observed (the core's envelopes, gain and smoothers, the
// meters, the value cells and the chunk) ever holds a subnormal number.
TEST_P(QuessaDenormalTest, TailsDecayWithoutSubnormalNumbers) {
    const DenormalCase& c = GetParam();
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    host.dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effect, vst2::effSetBlockSize, 0, 256);
    effect->setParameter(effect, kThreshold, 0.0f); // -60 dB: the impulse is cut
    effect->setParameter(effect, kRelease, 0.0f);   // 10 ms
    effect->setParameter(effect, kListen, c.listen);
    effect->setParameter(effect, kShape, c.shape);
    // Processing is switched on after the parameters are set, so the first block already runs in
    // the listen mode and shape of the case.
    host.dispatch(effect, vst2::effMainsChanged, 0, 1);

    constexpr int32_t kFrames = 256;
    // One generator for each of the first four blocks; the index passed in restarts at 0 in each
    // block.
    const std::function<float(int32_t)> blocks[] = {
        [](int32_t) { return 0.0f; },
        [](int32_t n) { return n == 0 ? 1.0f : 0.0f; },
        [](int32_t) { return 1e-38f; },
        [](int32_t) { return FLT_MIN; },
    };
    // The 256 silent blocks last 65536 frames, about 1.37 s at 48 kHz. A value that falls by a
    // factor of e every 10 ms needs about 0.87 s to get from 1 down to FLT_MIN, so the tail has
    // time to cross the subnormal range.
    const int totalBlocks = 4 + 256;
    for (int b = 0; b < totalBlocks; ++b) {
        AudioBuffers in(2, kFrames);
        AudioBuffers out(2, kFrames);
        // From block 4 on the input keeps the silence it was created with.
        if (b < 4) {
            for (int32_t n = 0; n < kFrames; ++n) {
                in.data[0][static_cast<size_t>(n)] = blocks[b](n);
                // The right channel gets the opposite sign, so negative values decay as well.
                in.data[1][static_cast<size_t>(n)] = -blocks[b](n);
            }
        }
        host.process(effect, in.channels(), out.channels(), kFrames);
        for (int ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(firstSubnormal(out.data[static_cast<size_t>(ch)]), "none")
                << "block " << b << " channel " << ch;
        }
    }

    const quessa::QuessaTestView q = quessaObject(effect);
    const quessa::DeessCore& core = q.core();
    const quessa::DeessCoreTestView coreView = q.coreView();
    // A failure names the position in this list: entry 0 is the first envelope, entry 2 the gain
    // and entry 5 the output gain. Keep that in mind when inserting a value.
    const float state[] = {
        core.envelope(0),     core.envelope(1),        core.gain(),
        core.gainTarget(),    core.gainStep(),         coreView.outputGain(),
        coreView.mixOutput(), coreView.mixDelta(),     coreView.mixDetector(),
        coreView.mixShelf(),  coreView.detectorPeak(), coreView.gainReductionPeak(),
        q.powerMix(),         q.gainReductionMeter(),  q.detectorMeter()};
    EXPECT_EQ(firstSubnormal(state), "none") << "core and meter state";
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(firstSubnormal(q.scratchOut()[ch]), "none") << "core output, channel " << ch;
    }
    std::vector<float> cells;
    for (int32_t i = 0; i < kQuessaParameterCount; ++i) {
        cells.push_back(effect->getParameter(effect, i));
    }
    EXPECT_EQ(firstSubnormal(cells), "none") << "value cells";
    void* data = nullptr;
    // The plug-in stores the address of its own chunk in data, so the test reads it and does not
    // free it.
    const intptr_t size = host.dispatch(effect, vst2::effGetChunk, 0, 0, &data);
    std::vector<float> chunkValues;
    // Every entry ends with its plain and normalized value; read them from the
    // identifier lengths on (the layout is the state chunk's).
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The walk skips 12 bytes in front and stops before the last 4. An entry is a length byte, the
    // identifier and two floats: with a 5-character identifier at 12, the values sit at 18 and 22,
    // and the next entry starts at 26.
    for (intptr_t pos = 12; pos < size - 4;) {
        const intptr_t valuesAt = pos + 1 + bytes[pos];
        for (int k = 0; k < 2; ++k) {
            float v;
            // Identifiers have differing lengths, so the floats can start at unaligned addresses;
            // memcpy reads them without relying on alignment.
            std::memcpy(&v, bytes + valuesAt + 4 * k, sizeof v);
            chunkValues.push_back(v);
        }
        pos = valuesAt + 8;
    }
    // Two values for each of 12 parameters make 24. Another count means the walk lost its place,
    // and the check below would then look at bytes that are not values.
    EXPECT_EQ(chunkValues.size(), 2u * kQuessaParameterCount);
    EXPECT_EQ(firstSubnormal(chunkValues), "none") << "state chunk";
}

INSTANTIATE_TEST_SUITE_P(ListenAndShape, QuessaDenormalTest, ::testing::ValuesIn(kDenormalCases));

// ---- Recovery from non-finite input --------------------------------------------------

// A NaN or an infinity in the input may poison the filters until the next reset;
// every reset a host can cause brings back exactly the output of an instance that
// never saw the bad sample.
struct RecoveryCase {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; host and effect come
    // in as arguments.
    void (*reset)(TestHost& host, vst2::AEffect* effect);
};

std::ostream& operator<<(std::ostream& out, const RecoveryCase& c) {
    return out << c.what;
}

const RecoveryCase kResets[] = {
    {"program switch",
     [](TestHost& host, vst2::AEffect* effect) {
         host.dispatch(effect, vst2::effSetProgram, 0, 2);
     }},
    {"same program again",
     [](TestHost& host, vst2::AEffect* effect) {
         // Selecting program 0 on an instance that has not left it must still reset, so the
         // plug-in may not skip the call as a change to the same program.
         host.dispatch(effect, vst2::effSetProgram, 0, 0);
     }},
    {"suspend and resume",
     [](TestHost& host, vst2::AEffect* effect) {
         host.dispatch(effect, vst2::effMainsChanged, 0, 0);
         host.dispatch(effect, vst2::effMainsChanged, 0, 1);
     }},
    {"chunk load",
     [](TestHost& host, vst2::AEffect* effect) {
         void* data = nullptr;
         const intptr_t size = host.dispatch(effect, vst2::effGetChunk, 0, 0, &data);
         // The chunk is copied first because data points to memory of the plug-in, which loading
         // might rewrite while reading from it.
         const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data),
                                          static_cast<uint8_t*>(data) + size);
         host.dispatch(effect, vst2::effSetChunk, 0, size, const_cast<uint8_t*>(chunk.data()));
     }},
    {"new sample rate",
     [](TestHost& host, vst2::AEffect* effect) {
         // The rate changes while processing is off, and the resume that follows starts at 44.1
         // kHz.
         host.dispatch(effect, vst2::effMainsChanged, 0, 0);
         host.dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
         host.dispatch(effect, vst2::effMainsChanged, 0, 1);
     }},
};

const float kBadSamples[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY};

class QuessaRecoveryTest : public QuessaTest,
                           public ::testing::WithParamInterface<std::tuple<RecoveryCase, float>> {};

TEST_P(QuessaRecoveryTest, ResetBringsBackTheOutputOfAnUntouchedInstance) {
    const RecoveryCase& c = std::get<0>(GetParam());
    const float bad = std::get<1>(GetParam());
    constexpr int32_t kFrames = 200;
    const std::vector<float> signal = hiss(kFrames * 12, 99);

    // Both instances hear the same hiss, one with a bad sample in its third block,
    // and both are reset the same way after the sixth.
    const auto run = [&](vst2::AEffect* effect, bool poison) {
        host.dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        host.dispatch(effect, vst2::effSetBlockSize, 0, kFrames);
        effect->setParameter(effect, kThreshold, 0.2f);
        host.dispatch(effect, vst2::effMainsChanged, 0, 1);
        std::vector<float> after;
        for (int b = 0; b < 12; ++b) {
            // The reset comes before block 6 is processed, so that block already has to be clean.
            if (b == 6) {
                c.reset(host, effect);
            }
            AudioBuffers in(2, kFrames);
            AudioBuffers out(2, kFrames);
            for (int ch = 0; ch < 2; ++ch) {
                std::copy(signal.begin() + b * kFrames, signal.begin() + (b + 1) * kFrames,
                          in.data[static_cast<size_t>(ch)].begin());
            }
            if (poison && b == 2) {
                // One sample in one channel is enough: block 2, frame 17, is sample 417 of the
                // right input. Blocks 2 to 5 then run with whatever it left in the filters.
                in.data[1][17] = bad;
            }
            host.process(effect, in.channels(), out.channels(), kFrames);
            for (int32_t i = 0; i < kQuessaParameterCount; ++i) {
                const float value = effect->getParameter(effect, i);
                // Checked in the poisoned blocks too: the audio may be bad until the reset, but
                // the values shown to the host may not, and a NaN fails both comparisons.
                EXPECT_TRUE(value >= 0.0f && value <= 1.0f)
                    << "block " << b << ": parameter " << i << " = " << value;
            }
            // Earlier output is left out because the bad sample may have spoiled it. Six blocks of
            // two channels with 200 frames give 2400 samples.
            if (b >= 6) {
                after.insert(after.end(), out.data[0].begin(), out.data[0].end());
                after.insert(after.end(), out.data[1].begin(), out.data[1].end());
            }
        }
        return after;
    };
    vst2::AEffect* untouched = open();
    vst2::AEffect* poisoned = open();
    ASSERT_NE(untouched, nullptr);
    ASSERT_NE(poisoned, nullptr);
    const std::vector<float> expected = run(untouched, false);
    const std::vector<float> recovered = run(poisoned, true);
    for (size_t i = 0; i < recovered.size(); ++i) {
        // NaN is unequal even to itself, so this check comes first and names the sample. Index 417
        // is block 7, left channel, frame 17.
        ASSERT_TRUE(std::isfinite(recovered[i])) << "sample " << i << " after the reset";
    }
    // The comparison is exact: any remnant of the bad sample, however small, counts as an
    // incomplete reset.
    EXPECT_EQ(recovered, expected);
}

// Five resets with three bad samples each give fifteen tests.
INSTANTIATE_TEST_SUITE_P(ResetsAndBadSamples, QuessaRecoveryTest,
                         ::testing::Combine(::testing::ValuesIn(kResets),
                                            ::testing::ValuesIn(kBadSamples)));

} // namespace
} // namespace qvx::testing
