// The dispatcher as the host sees it: texts and their bounds, indices,
// properties, capabilities, lifecycle requests, MIDI input and chunks.
#include "HostFixture.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qvx::testing {
namespace {

// Exactly 70 characters, longer than the two cuts tested below: the first 31 give "Seventy
// Character Parameter Nam" for the plain name request, the first 63 serve the label in the
// parameter properties. Changing the wording moves both cut points and the expected short label
// "Seventy", which is its first word.
const std::string kSeventyName =
    "Seventy Character Parameter Name That Runs Past Every Bound Of The API";
// 42 characters, so a cut at 31 ends inside a word: "Forty Character Unit Label To C". Any text
// put here must stay longer than 31 characters, or the row for the cut unit would pass without a
// cut taking place.
const std::string kLongUnit = "Forty Character Unit Label To Cut At Bound";
const std::string kLongDisplay = "Forty Character Display Text For Bounds!";
// Exactly 30 characters, one below the cut at 31, so this name has to arrive whole. Together with
// the 70-character name it covers both sides of the bound.
const std::string kThirtyName = "Thirty Character Parameter Nam";
// 40 characters, used for two answers: the effect name is cut to 32, which leaves a trailing space
// after "Long", while the product string returns all 40.
const std::string kEffectName = "Quessa Test Plug-in With A Long Name 123";
// 69 characters, five more than the 64 that the vendor request may return, so the expected text
// ends in "Charac".
const std::string kVendorName =
    "Orvenna Test Vendor Name That Runs Well Beyond Sixty-Four Characters!";

// ---- Texts -----------------------------------------------------------------------

struct TextCase {
    const char* what;
    int32_t opcode;
    int32_t index;
    intptr_t result;
    // Null and "" are different expectations: null demands a buffer left as it was, "" demands
    // that a terminator is written.
    const char* expected; // null: nothing written
};

// GoogleTest finds this operator through the namespace of TextCase and prints the row's
// description when a case fails. Without it the report would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TextCase& c) {
    return out << c.what;
}

// The table below stores c_str() pointers into these strings, so they need static storage and must
// be defined before it: objects in one source file are initialised in order of definition. A
// temporary substr() inside the table would leave dangling pointers.
const std::string longName31 = kSeventyName.substr(0, 31);
const std::string longUnit31 = kLongUnit.substr(0, 31);
const std::string longDisplay31 = kLongDisplay.substr(0, 31);
const std::string effectName32 = kEffectName.substr(0, 32);
const std::string vendorName64 = kVendorName.substr(0, 64);

// Name, unit and display requests answer 0 whether or not they wrote something, so their result
// alone cannot show a refused index; the buffer check does. Indexed program names, effect name,
// vendor and product answer 1 on success. Index = count is the first invalid index and -1 the
// nearest one below the range, which catches a check made on one side only.
const TextCase kEffectTexts[] = {
    {"program name without programs", vst2::effGetProgramName, 0, 0, "Default"},
    {"indexed program 0 without programs", vst2::effGetProgramNameIndexed, 0, 1, "Default"},
    {"indexed program 1 without programs", vst2::effGetProgramNameIndexed, 1, 0, nullptr},
    {"indexed program -1", vst2::effGetProgramNameIndexed, -1, 0, nullptr},
    {"long name cut at 31", vst2::effGetParamName, kLongName, 0, longName31.c_str()},
    {"30-character name whole", vst2::effGetParamName, kThirty, 0, kThirtyName.c_str()},
    {"name of index = count", vst2::effGetParamName, kTestParameterCount, 0, nullptr},
    {"name of index -1", vst2::effGetParamName, -1, 0, nullptr},
    {"short unit", vst2::effGetParamLabel, kGain, 0, "x"},
    {"long unit cut at 31", vst2::effGetParamLabel, kLongName, 0, longUnit31.c_str()},
    {"empty unit", vst2::effGetParamLabel, kMode, 0, ""},
    {"unit of index = count", vst2::effGetParamLabel, kTestParameterCount, 0, nullptr},
    {"plug-in display cut at 31", vst2::effGetParamDisplay, kLongName, 0, longDisplay31.c_str()},
    {"default display of a choice", vst2::effGetParamDisplay, kMode, 0, "Low"},
    {"display of index = count", vst2::effGetParamDisplay, kTestParameterCount, 0, nullptr},
    {"display of index -1", vst2::effGetParamDisplay, -1, 0, nullptr},
    {"effect name cut at 32", vst2::effGetEffectName, 0, 1, effectName32.c_str()},
    {"vendor cut at 64", vst2::effGetVendorString, 0, 1, vendorName64.c_str()},
    {"product is the whole effect name", vst2::effGetProductString, 0, 1, kEffectName.c_str()},
};

class EffectTextTest : public TestPluginFixture, public ::testing::WithParamInterface<TextCase> {
public:
    EffectTextTest() = default;
};

// GoogleTest builds a new fixture for each row, so no row sees the state another left behind. The
// buffer is compared as a whole: a text that is right but followed by one extra written byte still
// fails, as does any write for a row that expects none.
TEST_P(EffectTextTest, WritesTheBoundedTextAndNotAByteMore) {
    const TextCase& c = GetParam();
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    CanaryBuffer buffer;
    EXPECT_EQ(host.dispatch(effect, c.opcode, c.index, 0, buffer.text()), c.result);
    if (c.expected == nullptr) {
        EXPECT_TRUE(buffer.untouched());
    } else {
        EXPECT_TRUE(buffer.holdsExactly(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(TextRequests, EffectTextTest, ::testing::ValuesIn(kEffectTexts));

TEST_F(TestSynthFixture, ProgramNamesFollowTheProgramList) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // The synth has three programs, so 3 is the first invalid index. A valid index answers 1 and
    // an invalid one 0, unlike the request for the current program's name further down, which
    // answers 0 although it writes the text.
    const struct {
        int32_t index;
        intptr_t result;
        const char* expected;
    } indexed[] = {{0, 1, "First"},
                   {1, 1, "Second Program Name Is L"}, // 24 characters
                   {2, 1, "Short"},
                   {3, 0, nullptr},
                   {-1, 0, nullptr}};
    for (const auto& c : indexed) {
        CanaryBuffer buffer;
        EXPECT_EQ(host.dispatch(effect, vst2::effGetProgramNameIndexed, c.index, 0, buffer.text()),
                  c.result)
            << c.index;
        if (c.expected != nullptr) {
            EXPECT_TRUE(buffer.holdsExactly(c.expected)) << c.index;
        } else {
            EXPECT_TRUE(buffer.untouched()) << c.index;
        }
    }
    // The result tells whether the program exists, not whether a text was copied: with a null
    // destination index 0 still answers 1.
    EXPECT_EQ(host.dispatch(effect, vst2::effGetProgramNameIndexed, 0, 0, nullptr), 1);

    CanaryBuffer current;
    EXPECT_EQ(host.dispatch(effect, vst2::effGetProgramName, 0, 0, current.text()), 0);
    EXPECT_TRUE(current.holdsExactly("First"));
    // effSetProgram takes the program number in the value argument, whereas the indexed name
    // request takes it in index. Swapping the two here would select program 0 and the next check
    // would see "First".
    host.dispatch(effect, vst2::effSetProgram, 0, 1);
    CanaryBuffer second;
    host.dispatch(effect, vst2::effGetProgramName, 0, 0, second.text());
    EXPECT_TRUE(second.holdsExactly("Second Program Name Is L"));
    // Renaming is not supported.
    char rename[] = "Renamed";
    EXPECT_EQ(host.dispatch(effect, vst2::effSetProgramName, 0, 0, rename), 0);
    CanaryBuffer after;
    host.dispatch(effect, vst2::effGetProgramName, 0, 0, after.text());
    EXPECT_TRUE(after.holdsExactly("Second Program Name Is L"));
}

// Opcodes with a null destination write nothing and answer their result.
TEST_F(TestPluginFixture, NullPointersAreAnsweredWithoutWriting) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    const struct {
        int32_t opcode;
        int32_t index;
        intptr_t result;
    } cases[] = {
        {vst2::effGetProgramName, 0, 0},     {vst2::effGetProgramNameIndexed, 0, 1},
        {vst2::effGetParamLabel, 0, 0},      {vst2::effGetParamDisplay, 1, 0},
        {vst2::effGetParamName, 0, 0},       {vst2::effGetEffectName, 0, 1},
        {vst2::effGetVendorString, 0, 1},    {vst2::effGetProductString, 0, 1},
        {vst2::effProcessEvents, 0, 1},      {vst2::effCanDo, 0, 0},
        {vst2::effGetChunk, 0, 0},           {vst2::effSetChunk, 0, 0},
        {vst2::effString2Parameter, 0, 0},   {vst2::effGetParameterProperties, 0, 0},
        {vst2::effGetInputProperties, 0, 0}, {vst2::effGetOutputProperties, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.dispatch(effect, c.opcode, c.index, 0, nullptr), c.result) << c.opcode;
    }
    // Two of the requests above, effString2Parameter and effSetChunk, could change parameters. The
    // gain still standing at its start value of 0.5 shows that their null pointer was refused
    // before anything was set.
    EXPECT_EQ(effect->getParameter(effect, kGain), 0.5f);
}

TEST_F(TestPluginFixture, UnknownAndUnsupportedOpcodesDoNothing) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // The list mixes named requests that this plug-in answers with 0, numbers without a name here,
    // and both ends of the int32_t range. The extremes matter if the dispatcher ever uses the
    // opcode as a table index or does arithmetic with it.
    const int32_t opcodes[] = {INT32_MIN,
                               -1,
                               vst2::effOpen,
                               vst2::effGetVu,
                               vst2::effEditGetRect,
                               vst2::effEditOpen,
                               vst2::effEditClose,
                               vst2::effEditIdle,
                               vst2::effIdentify,
                               vst2::effSetSpeakerArrangement,
                               vst2::effSetBypass,
                               vst2::effVendorSpecific,
                               vst2::effIdle,
                               vst2::effGetSpeakerArrangement,
                               vst2::effStartProcess,
                               vst2::effStopProcess,
                               80,
                               1000,
                               INT32_MAX};
    for (int32_t opcode : opcodes) {
        CanaryBuffer buffer;
        // A real buffer, value 1 and opt 1.0 are passed on purpose: an opcode that fell through
        // into another handler would then have something to write or apply, and would show up in
        // the buffer or in the counters checked after the loop.
        EXPECT_EQ(host.dispatch(effect, opcode, 0, 1, buffer.text(), 1.0f), 0) << opcode;
        EXPECT_TRUE(buffer.untouched()) << opcode;
    }
    EXPECT_TRUE(host.prepares.empty());
    EXPECT_EQ(host.resets, 0);
}

TEST_F(TestPluginFixture, FixedAnswers) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // The VST 2 interface writes its version as a four-digit number, so 2400 stands for 2.4.
    EXPECT_EQ(host.dispatch(effect, vst2::effGetVstVersion), 2400);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetVendorVersion), 42);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetTailSize), 11);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetPlugCategory), vst2::kPlugCategEffect);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetNumMidiInputChannels), 16);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetNumMidiOutputChannels), 16);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetProgram), 0);
    // The precision travels in the value argument. Answering 1 for 32 bits and 0 for 64 bits tells
    // the host to stay with single-precision processing.
    EXPECT_EQ(host.dispatch(effect, vst2::effSetProcessPrecision, 0, vst2::kVstProcessPrecision32),
              1);
    EXPECT_EQ(host.dispatch(effect, vst2::effSetProcessPrecision, 0, vst2::kVstProcessPrecision64),
              0);
}

TEST_F(TestSynthFixture, InstrumentFixedAnswers) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetPlugCategory), vst2::kPlugCategSynth);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetNumMidiInputChannels), 16);
    // No MIDI output channels here, against 16 for the effect. The capability table has to agree
    // with this: the same instrument answers -1 to both "send" questions.
    EXPECT_EQ(host.dispatch(effect, vst2::effGetNumMidiOutputChannels), 0);
}

// ---- Capabilities ------------------------------------------------------------------

struct CanDoCase {
    const char* text;
    intptr_t effectAnswer; // MIDI in and out
    intptr_t synthAnswer;  // instrument without MIDI output
};

// By VST 2 convention 1 means yes, -1 means no and 0 means that the question is unknown. The last
// rows pin down an exact comparison: another case, a trailing space and the empty text are all
// unknown, and "sendVstMidiEventFlagIsRealtime" begins with the known "sendVstMidiEvent", so a
// prefix match would wrongly answer 1 for the effect.
const CanDoCase kCanDo[] = {
    {"receiveVstEvents", 1, 1},
    {"receiveVstMidiEvent", 1, 1},
    {"sendVstEvents", 1, -1},
    {"sendVstMidiEvent", 1, -1},
    {"receiveVstTimeInfo", 1, 1},
    {"bypass", -1, -1},
    {"offline", -1, -1},
    {"Bypass", 0, 0},
    {"bypass ", 0, 0},
    {"", 0, 0},
    {"sendVstMidiEventFlagIsRealtime", 0, 0},
};

TEST_F(TestPluginFixture, CapabilitiesAnswerFromTheTable) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    for (const CanDoCase& c : kCanDo) {
        // The cast is needed because the dispatcher takes a non-const pointer. The texts are
        // string literals, so effCanDo may only read them; writing through this pointer would be
        // undefined behaviour.
        EXPECT_EQ(host.dispatch(effect, vst2::effCanDo, 0, 0, const_cast<char*>(c.text)),
                  c.effectAnswer)
            << c.text;
    }
    EXPECT_EQ(host.dispatch(effect, vst2::effCanDo, 0, 0, nullptr), 0);
}

TEST_F(TestSynthFixture, InstrumentCapabilitiesAnswerFromTheTable) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    for (const CanDoCase& c : kCanDo) {
        EXPECT_EQ(host.dispatch(effect, vst2::effCanDo, 0, 0, const_cast<char*>(c.text)),
                  c.synthAnswer)
            << c.text;
    }
}

// ---- Pin and parameter properties ---------------------------------------------------

struct PinCase {
    int32_t opcode;
    int32_t index;
    intptr_t result;
    // Null marks a pin index that must be refused, in which case the short label and flags of the
    // row are not looked at.
    const char* label;
    const char* shortLabel;
    int32_t flags;
};

TEST_F(TestPluginFixture, PinPropertiesNameAndPairThePins) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    const PinCase cases[] = {
        {vst2::effGetInputProperties, 0, 1, "In 1", "In1", 3},
        {vst2::effGetInputProperties, 1, 1, "In 2", "In2", 1},
        {vst2::effGetInputProperties, 2, 0, nullptr, nullptr, 0},
        {vst2::effGetInputProperties, -1, 0, nullptr, nullptr, 0},
        {vst2::effGetOutputProperties, 0, 1, "Out 1", "Out1", 3},
        {vst2::effGetOutputProperties, 1, 1, "Out 2", "Out2", 1},
        {vst2::effGetOutputProperties, 2, 0, nullptr, nullptr, 0},
    };
    // The expected flags differ within each pair: the first pin carries 3, the second 1, so the
    // bit of value 2 is set on the first pin alone. Two pins exist in each direction, which makes
    // 2 the first refused index.
    for (const PinCase& c : cases) {
        CanaryBuffer buffer;
        auto* pin = reinterpret_cast<vst2::VstPinProperties*>(buffer.text());
        ASSERT_EQ(host.dispatch(effect, c.opcode, c.index, 0, pin), c.result) << c.index;
        if (c.label == nullptr) {
            EXPECT_TRUE(buffer.untouched());
            continue;
        }
        // Starting from a zeroed struct makes the comparison strict: memcmp also covers the bytes
        // behind each terminator and the fields not set here, so the plug-in has to clear the
        // whole struct before filling it. Leftover buffer contents in any of them would fail the
        // test.
        vst2::VstPinProperties expected{};
        std::strcpy(expected.label, c.label);
        std::strcpy(expected.shortLabel, c.shortLabel);
        expected.flags = c.flags;
        EXPECT_EQ(std::memcmp(pin, &expected, sizeof(expected)), 0) << c.label;
        // The byte directly behind the struct must still hold the canary, which shows that the
        // answer did not run past its end.
        EXPECT_EQ(static_cast<unsigned char>(buffer.bytes[sizeof(expected)]), kCanary);
    }
}

TEST_F(TestSynthFixture, InstrumentWithoutInputsHasNoInputPins) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    vst2::VstPinProperties pin{};
    // Index 0 is already out of range for inputs because the instrument has none, while the same
    // index is valid for its outputs. Input and output counts therefore have to be checked
    // separately.
    EXPECT_EQ(host.dispatch(effect, vst2::effGetInputProperties, 0, 0, &pin), 0);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetOutputProperties, 0, 0, &pin), 1);
}

TEST_F(TestPluginFixture, ParameterPropertiesDescribeEachKind) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // Builds the complete struct the plug-in should return. The range and the steps of 1 are
    // filled in only when the flags announce an integer range; for the other rows the two range
    // arguments are ignored and those fields stay zero, so the plug-in must leave them zero as
    // well.
    const auto expect = [](const char* label, const char* shortLabel, int32_t flags,
                           int32_t minInteger, int32_t maxInteger) {
        vst2::VstParameterProperties p{};
        std::strcpy(p.label, label);
        std::strcpy(p.shortLabel, shortLabel);
        p.flags = flags;
        if ((flags & vst2::kVstParameterUsesIntegerMinMax) != 0) {
            p.minInteger = minInteger;
            p.maxInteger = maxInteger;
            p.stepInteger = 1;
            p.largeStepInteger = 1;
        }
        return p;
    };
    // 63 characters and the terminator fill the 64-byte label. The cut falls right behind "Of", so
    // the expected label ends in a space that must not be trimmed.
    const std::string longLabel = kSeventyName.substr(0, 63);
    const struct {
        int32_t index;
        vst2::VstParameterProperties expected;
    } cases[] = {
        {kGain, expect("Gain", "Gain", 0, 0, 0)},
        {kLongName, expect(longLabel.c_str(), "Seventy", 0, 0, 0)},
        {kMode, expect("Mode", "Mode", 0x0A, 0, 2)},
        {kSteps, expect("Steps", "Steps", 0x0A, -3, 9)}, // -3.5 and 9.5 truncated
        {kFail, expect("Fail", "Fail", vst2::kVstParameterIsSwitch, 0, 0)},
    };
    for (const auto& c : cases) {
        CanaryBuffer buffer;
        ASSERT_EQ(host.dispatch(effect, vst2::effGetParameterProperties, c.index, 0, buffer.text()),
                  1);
        // As with the pins, the whole struct is compared byte for byte, unused fields included.
        // The row for the steps shows truncation toward zero: -3.5 becomes -3, where rounding down
        // would give -4.
        EXPECT_EQ(std::memcmp(buffer.bytes, &c.expected, sizeof(c.expected)), 0) << c.index;
        EXPECT_EQ(static_cast<unsigned char>(buffer.bytes[sizeof(c.expected)]), kCanary);
    }
    for (int32_t index : {-1, static_cast<int32_t>(kTestParameterCount)}) {
        CanaryBuffer buffer;
        EXPECT_EQ(host.dispatch(effect, vst2::effGetParameterProperties, index, 0, buffer.text()),
                  0);
        EXPECT_TRUE(buffer.untouched());
    }
}

TEST_F(TestPluginFixture, AutomatableFollowsTheParameter) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(host.dispatch(effect, vst2::effCanBeAutomated, kGain), 1);
    // An existing parameter that is not automatable answers 0, the same as an index that does not
    // exist, so a host cannot tell the two apart from this request.
    EXPECT_EQ(host.dispatch(effect, vst2::effCanBeAutomated, kThirty), 0);
    EXPECT_EQ(host.dispatch(effect, vst2::effCanBeAutomated, kTestParameterCount), 0);
    EXPECT_EQ(host.dispatch(effect, vst2::effCanBeAutomated, -1), 0);
}

// ---- Parameters from the host ---------------------------------------------------------

TEST_F(TestPluginFixture, SetParameterClampsAndIgnoresInvalidIndices) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    effect->setParameter(effect, kMode, 1.7f);
    EXPECT_EQ(effect->getParameter(effect, kMode), 1.0f);
    effect->setParameter(effect, kGain, -0.5f);
    EXPECT_EQ(effect->getParameter(effect, kGain), 0.0f);
    // 0.7 serves as a marker that no parameter holds at this point. If a write to index -1 or to
    // index = count landed in a neighbouring slot, the loop below would find it there.
    effect->setParameter(effect, -1, 0.7f);
    effect->setParameter(effect, kTestParameterCount, 0.7f);
    EXPECT_EQ(effect->getParameter(effect, -1), 0.0f);
    EXPECT_EQ(effect->getParameter(effect, kTestParameterCount), 0.0f);
    for (int32_t i = 0; i < kTestParameterCount; ++i) {
        EXPECT_NE(effect->getParameter(effect, i), 0.7f) << i;
    }
}

struct TextToParameterCase {
    int32_t index;
    const char* text;
    intptr_t result;
    // For the rows with index -1 or count this value is not compared, because the loop in the test
    // visits valid indices only; those rows check the result and that all parameters stay as they
    // were.
    float normalized; // value afterwards
};

// The quotes make blanks visible in the report, so that "Mid " can be told from "Mid".
std::ostream& operator<<(std::ostream& out, const TextToParameterCase& c) {
    return out << c.index << " \"" << c.text << "\"";
}

// Start values: gain 0.5 (plain 1), mode 0 ("Low"), fail 0.
const TextToParameterCase kTextToParameter[] = {
    {kGain, "0.5", 1, 0.25f}, {kGain, "  1.5e0 volts", 1, 0.75f},
    {kGain, "-7", 1, 0.0f},   {kGain, "1e300", 1, 1.0f},
    {kGain, "inf", 1, 1.0f},  {kGain, "abc", 0, 0.5f},
    {kGain, "", 0, 0.5f},     {kGain, "nan", 0, 0.5f},
    {kMode, "Mid", 1, 0.5f},  {kMode, "High", 1, 1.0f},
    {kMode, "mid", 0, 0.0f},  {kMode, "1", 0, 0.0f},
    {kMode, "Mid ", 0, 0.0f}, {kMode, "Mi", 0, 0.0f},
    {kFail, "1", 1, 1.0f},    {kFail, "0", 1, 0.0f},
    {kFail, "On", 0, 0.0f},   {kTestParameterCount, "0.5", 0, 0.0f},
    {-1, "0.5", 0, 0.0f},
};

class TextToParameterTest : public TestPluginFixture,
                            public ::testing::WithParamInterface<TextToParameterCase> {};

TEST_P(TextToParameterTest, SetsOnlyFromANumberOrAnExactChoiceName) {
    // Gain maps plain 0..2 linearly onto 0..1: "0.5" gives 0.25 and "1.5e0" gives 0.75. Leading
    // blanks and text after the number are accepted, values outside the range are clamped ("-7" to
    // 0, "1e300" and "inf" to 1), and "nan" is refused since it cannot be clamped. A choice needs
    // its exact name: "mid", "Mi", "Mid " and even the number "1" are refused.
    const TextToParameterCase& c = GetParam();
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    std::vector<float> before;
    for (int32_t i = 0; i < kTestParameterCount; ++i) {
        before.push_back(effect->getParameter(effect, i));
    }
    // The request takes a non-const pointer, so the literal is copied into a string whose data()
    // is writable and terminated.
    std::string text = c.text;
    EXPECT_EQ(host.dispatch(effect, vst2::effString2Parameter, c.index, 0, text.data()), c.result);
    for (int32_t i = 0; i < kTestParameterCount; ++i) {
        // Only the addressed parameter may differ from the values read before the request. For
        // refused texts the row repeats the start value, so nothing at all may have moved.
        const float expected = i == c.index ? c.normalized : before[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(effect->getParameter(effect, i), expected) << "parameter " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextToParameterTest, ::testing::ValuesIn(kTextToParameter));

// ---- Programs ------------------------------------------------------------------------

TEST_F(TestSynthFixture, ProgramSwitchAppliesItsValuesAndIgnoresInvalidIndices) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    host.dispatch(effect, vst2::effSetProgram, 0, 1);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetProgram), 1);
    EXPECT_EQ(effect->getParameter(effect, kGain), 1.0f);
    EXPECT_EQ(effect->getParameter(effect, kMode), 0.5f);

    // Valid programs are 0 to 2, which makes -1 and 3 the nearest invalid numbers. The request's
    // own result is not checked; that the current program and its gain stay unchanged is what
    // proves the refusal.
    for (intptr_t invalid : {intptr_t{-1}, intptr_t{3}}) {
        host.dispatch(effect, vst2::effSetProgram, 0, invalid);
        EXPECT_EQ(host.dispatch(effect, vst2::effGetProgram), 1);
        EXPECT_EQ(effect->getParameter(effect, kGain), 1.0f);
    }

    // "Short" has values for the first two parameters only.
    host.dispatch(effect, vst2::effSetProgram, 0, 2);
    EXPECT_EQ(host.dispatch(effect, vst2::effGetProgram), 2);
    EXPECT_EQ(effect->getParameter(effect, kGain), 0.0f);
    EXPECT_EQ(effect->getParameter(effect, kLongName), 0.5f);
    // Mode stays at the 0.5 that program 1 set: a parameter the new program has no value for keeps
    // its current value and does not return to its default. The sound after a switch can thus
    // depend on the program before it.
    EXPECT_EQ(effect->getParameter(effect, kMode), 0.5f);
}

// ---- Lifecycle -------------------------------------------------------------------------

TEST_F(TestPluginFixture, SwitchOnPreparesOnlyAfterAChangeAndAlwaysResets) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    host.dispatch(effect, vst2::effMainsChanged, 0, 1);
    host.dispatch(effect, vst2::effMainsChanged, 0, 0); // suspend: nothing
    host.dispatch(effect, vst2::effMainsChanged, 0, 1);
    // Two switch-ons gave one prepare but two resets. The second found rate and block size
    // unchanged, so it skipped the prepare and only cleared the running state.
    ASSERT_EQ(host.prepares.size(), 1u);
    EXPECT_EQ(host.prepares[0].sampleRate, 44100.0);
    EXPECT_EQ(host.prepares[0].maxBlockSize, 128);
    EXPECT_EQ(host.resets, 2);

    EXPECT_EQ(host.dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_TRUE(host.prepares.size() == 1u); // stored only
    host.dispatch(effect, vst2::effMainsChanged, 0, 1);
    ASSERT_EQ(host.prepares.size(), 2u);
    EXPECT_EQ(host.prepares[1].sampleRate, 48000.0);
    // Only the rate was changed, so the block size of 128 has to be carried over into the new
    // prepare; the next step checks the reverse, with 48000 kept while the size becomes 512.
    EXPECT_EQ(host.prepares[1].maxBlockSize, 128);

    EXPECT_EQ(host.dispatch(effect, vst2::effSetBlockSize, 0, 512), 0);
    host.dispatch(effect, vst2::effMainsChanged, 0, 1);
    ASSERT_EQ(host.prepares.size(), 3u);
    EXPECT_EQ(host.prepares[2].sampleRate, 48000.0);
    EXPECT_EQ(host.prepares[2].maxBlockSize, 512);
    EXPECT_EQ(host.resets, 4);
    // Each prepare came before the reset of its switch-on.
    std::vector<int32_t> probes;
    // The recorded order can hold entries other than these two probes, so they are filtered out
    // before comparing.
    for (int32_t opcode : host.eventOrder) {
        if (opcode == kProbePrepare || opcode == kProbeReset) {
            probes.push_back(opcode);
        }
    }
    // Read by switch-on, the sequence is prepare and reset, reset alone, prepare and reset for the
    // new rate, prepare and reset for the new block size: three prepares and four resets in all.
    EXPECT_EQ(probes, (std::vector<int32_t>{kProbePrepare, kProbeReset, kProbeReset, kProbePrepare,
                                            kProbeReset, kProbePrepare, kProbeReset}));
}

// ---- MIDI input ------------------------------------------------------------------------

// A host event list of up to 2000 events.
struct HostEvents {
    std::vector<vst2::VstMidiEvent> midi;
    std::vector<vst2::VstEvent*> pointers;
    vst2::VstEventList<2000> list{};

    // Appending may move the vector's storage, which is why no event pointer is stored here. Call
    // build() after the last add().
    void add(int32_t deltaFrames, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
        vst2::VstMidiEvent event{};
        event.type = vst2::kVstMidiType;
        event.byteSize = sizeof(event);
        event.deltaFrames = deltaFrames;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        midi.push_back(event);
    }
    // Points the list at the events held in midi, so the result is valid only while this object
    // lives, stays in place and gets no further events. The list has room for 2000 pointers and
    // the loop does not check that bound.
    void* build() {
        list.numEvents = static_cast<int32_t>(midi.size());
        for (size_t i = 0; i < midi.size(); ++i) {
            list.events[i] = reinterpret_cast<vst2::VstEvent*>(&midi[i]);
        }
        return &list;
    }
};

TEST_F(TestSynthFixture, MidiInputKeepsTheFirst1024EventsOfABlock) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    HostEvents first;
    for (int i = 0; i < 1500; ++i) {
        // The two data bytes encode the event's number as i % 128 and i / 128, both within the
        // 0..127 of a MIDI data byte. Event 1023 becomes 127 and 7, event 1024 would be 0 and 8,
        // so the checks below show which events were kept and in which order.
        first.add(0, 0x90, static_cast<uint8_t>(i % 128), static_cast<uint8_t>(i / 128));
    }
    EXPECT_EQ(host.dispatch(effect, vst2::effProcessEvents, 0, 0, first.build()), 1);
    HostEvents second;
    // Sent while the queue is already full from the first list, this event must be dropped too.
    // Its status 0x80 differs from the 0x90 expected everywhere below, so it would be noticed if
    // it replaced an earlier one. Both requests still answer 1: the overflow is not reported to
    // the host.
    second.add(0, 0x80, 1, 1);
    EXPECT_EQ(host.dispatch(effect, vst2::effProcessEvents, 0, 0, second.build()), 1);

    AudioBuffers out(2, 16);
    host.process(effect, nullptr, out.channels(), 16);
    ASSERT_EQ(host.processes.size(), 1u);
    const std::vector<MidiMessage>& midi = host.processes[0].midi;
    ASSERT_EQ(midi.size(), 1024u);
    for (size_t i = 0; i < midi.size(); ++i) {
        ASSERT_EQ(midi[i].data[0], 0x90);
        ASSERT_EQ(midi[i].data[1], i % 128);
        ASSERT_EQ(midi[i].data[2], i / 128);
    }
    // The instrument sends no MIDI.
    EXPECT_TRUE(host.midiOutput.empty());
}

TEST_F(TestSynthFixture, MidiInputTakesOnlyShortMessagesAndSizesThemByStatus) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // The size follows from the status byte alone. The channel in the low four bits does not
    // matter for channel messages (0xC3 and 0xD5 take 2 bytes), system messages from 0xF0 up have
    // sizes of their own, and 0x40, which is no status byte, counts as 3.
    const struct {
        uint8_t status;
        uint8_t size;
    } statuses[] = {{0x90, 3}, {0x80, 3}, {0xB0, 3}, {0xC3, 2}, {0xD5, 2}, {0xE0, 3}, {0x40, 3},
                    {0xF0, 1}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF6, 1}, {0xF8, 1}, {0xFF, 1}};
    HostEvents events;
    for (const auto& s : statuses) {
        events.add(-5, s.status, 0x11, 0x22);
    }
    events.build();
    // A system-exclusive event and a null entry in the middle are skipped.
    vst2::VstEvent sysex{};
    sysex.type = vst2::kVstSysExType;
    sysex.byteSize = sizeof(sysex);
    vst2::VstEventList<20> list{};
    int32_t n = 0;
    for (size_t i = 0; i < events.midi.size(); ++i) {
        // The two entries to skip go in before the fourth message, so that messages follow them:
        // stopping at the null entry instead of passing over it would lose the remaining eleven.
        // The list holds 14 + 2 = 16 of its 20 places.
        if (i == 3) {
            list.events[n++] = &sysex;
            list.events[n++] = nullptr;
        }
        list.events[n++] = reinterpret_cast<vst2::VstEvent*>(&events.midi[i]);
    }
    list.numEvents = n;
    EXPECT_EQ(host.dispatch(effect, vst2::effProcessEvents, 0, 0, &list), 1);

    AudioBuffers out(2, 8);
    host.process(effect, nullptr, out.channels(), 8);
    ASSERT_EQ(host.processes.size(), 1u);
    const std::vector<MidiMessage>& midi = host.processes[0].midi;
    ASSERT_EQ(midi.size(), std::size(statuses));
    for (size_t i = 0; i < midi.size(); ++i) {
        EXPECT_EQ(midi[i].offset, 0) << i; // deltaFrames -5 starts at the first frame
        EXPECT_EQ(midi[i].data[0], statuses[i].status) << i;
        EXPECT_EQ(midi[i].data[1], 0x11) << i;
        // All three bytes are handed over even when the size is 1 or 2; a reader has to go by size
        // to know which of them belong to the message.
        EXPECT_EQ(midi[i].data[2], 0x22) << i;
        EXPECT_EQ(midi[i].size, statuses[i].size) << std::hex << int{statuses[i].status};
    }
}

// A list that announces no events (or a negative count) adds nothing, and the
// request still succeeds.
TEST_F(TestSynthFixture, EventListsWithoutEventsAddNothing) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    for (int32_t count : {0, -3}) {
        HostEvents events;
        events.add(0, 0x90, 60, 100);
        auto* list = static_cast<vst2::VstEventList<2000>*>(events.build());
        // The entry behind the count stays a valid note, so only the count decides that it is
        // ignored. A count of -3 taken as unsigned would become a huge number of events.
        list->numEvents = count;
        EXPECT_EQ(host.dispatch(effect, vst2::effProcessEvents, 0, 0, list), 1) << count;
    }
    AudioBuffers out(2, 8);
    host.process(effect, nullptr, out.channels(), 8);
    ASSERT_EQ(host.processes.size(), 1u);
    EXPECT_EQ(host.processes[0].block.numMidiEvents, 0);
}

TEST_F(TestPluginFixture, SwitchOnDropsMidiReceivedWhileOff) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    HostEvents events;
    events.add(0, 0x90, 60, 100);
    // The order matters: the note arrives before the switch-on, and the reset that comes with it
    // must clear the queue. Otherwise a stale note would sound in the first block.
    host.dispatch(effect, vst2::effProcessEvents, 0, 0, events.build());
    host.dispatch(effect, vst2::effMainsChanged, 0, 1);
    AudioBuffers in(2, 8);
    AudioBuffers out(2, 8);
    host.process(effect, in.channels(), out.channels(), 8);
    ASSERT_EQ(host.processes.size(), 1u);
    EXPECT_EQ(host.processes[0].block.numMidiEvents, 0);
}

// ---- Chunks ----------------------------------------------------------------------------

TEST_F(TestPluginFixture, ChunkRoundTripRestoresTheValues) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    effect->setParameter(effect, kGain, 0.3f);
    effect->setParameter(effect, kMode, 1.0f);
    void* data = nullptr;
    const intptr_t size = host.dispatch(effect, vst2::effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 12);
    ASSERT_NE(data, nullptr);
    // The request hands out a pointer to memory owned by the plug-in. The bytes are copied at
    // once, so the saved state does not depend on how long that memory stays unchanged across the
    // later requests.
    const std::vector<uint8_t> saved(static_cast<uint8_t*>(data),
                                     static_cast<uint8_t*>(data) + size);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "QVXP");

    // Bank and program requests give the same chunk.
    void* again = nullptr;
    // Index 1 asks for the program and index 0 for the bank. No parameter changes between the two
    // requests, so the chunks must match in size and in every byte.
    ASSERT_EQ(host.dispatch(effect, vst2::effGetChunk, 1, 0, &again), size);
    EXPECT_EQ(std::memcmp(again, saved.data(), saved.size()), 0);

    // Both values are moved away from the saved ones first; without this the load could do nothing
    // and the test would still pass.
    effect->setParameter(effect, kGain, 0.9f);
    effect->setParameter(effect, kMode, 0.0f);
    std::vector<uint8_t> copy = saved;
    EXPECT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, size, copy.data()), 1);
    // Compared exactly, not within a tolerance: 0.3f has to come back with the same bits, so the
    // chunk must store the float without rounding.
    EXPECT_EQ(effect->getParameter(effect, kGain), 0.3f);
    EXPECT_EQ(effect->getParameter(effect, kMode), 1.0f);
}

TEST_F(TestPluginFixture, ChunksTheLoaderRejectsAnswerZero) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    void* data = nullptr;
    const intptr_t size = host.dispatch(effect, vst2::effGetChunk, 0, 0, &data);
    // A valid chunk is the starting point and each request below spoils one thing only: the first
    // byte, the length (11 bytes), the pointer or the sign of the size. A refusal can then be
    // traced to that one condition.
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    std::vector<uint8_t> wrongMagic = chunk;
    wrongMagic[0] = 'X';
    EXPECT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, size, wrongMagic.data()), 0);
    EXPECT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, 11, chunk.data()), 0);
    EXPECT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, size, nullptr), 0);
    // A negative size from the host is refused instead of being read as a
    // huge unsigned count.
    EXPECT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, -1, chunk.data()), 0);
    EXPECT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, INTPTR_MIN, chunk.data()), 0);
}

} // namespace
} // namespace qvx::testing
