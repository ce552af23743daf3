// The de-esser's identity, parameter set, factory programs and its reading of Choice and
// Boolean parameters.
#include "QuessaHarness.h"
#include "framework/PluginList.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace quessa::test {
namespace {

using qvx::ParamKind;

// The plugin is read before prepare() has run, so the rates, block size and intervals checked here
// are the constructor's own values. The meter interval is already the one for 44100 Hz: 0.04 *
// 44100 = 1764 frames.
TEST_F(QuessaTest, ConstructionSetsIdentityAndLatency) {
    const qvx::PluginDescription& d = plugin->description();
    EXPECT_STREQ(d.name, "Quessa");
    EXPECT_STREQ(d.vendor, "Orvenna");
    EXPECT_EQ(d.vst2.uniqueId, 0x5A713465); // "Zq4e"
    EXPECT_EQ(d.version, 1202);
    EXPECT_STREQ(d.versionText, "1.2.2");
    EXPECT_EQ(d.numInputs, 2);
    EXPECT_EQ(d.numOutputs, 2);
    EXPECT_FALSE(d.isSynth);
    EXPECT_FALSE(d.receivesMidi);
    EXPECT_FALSE(d.sendsMidi);
    // With Power off the input comes out 40 frames late as well, so this number and that delay
    // have to change together, or the latency told to the host would be wrong.
    EXPECT_EQ(plugin->latency(), 40);
    EXPECT_EQ(plugin->tailSize(), 40);
    EXPECT_STREQ(d.lv2.uri, "urn:orvenna:quessa");
    EXPECT_STREQ(d.lv2.presetUriPrefix, "urn:orvenna:quessa:preset:");
    EXPECT_EQ(plugin->sampleRate(), 44100.0);
    EXPECT_EQ(plugin->maxBlockSize(), 128);
    EXPECT_FALSE(plugin->isPrepared());
    EXPECT_EQ(plugin->preparedRate(), 44100.0);
    EXPECT_EQ(plugin->powerCrossfade(), 1.0f);
    EXPECT_EQ(plugin->meterUpdateInterval(), 1764);
    EXPECT_EQ(plugin->sleepHangover(), 8192);
    EXPECT_FALSE(plugin->isAsleep());
}

struct ParameterRow {
    const char* id;
    const char* name;
    const char* unit;
    ParamKind kind;
    float minValue;
    float maxValue;
    float defaultValue;
    bool logarithmic;
    int32_t precision;
};

// A row's position is the parameter's index: the loop below compares row i with parameter(i), so
// power has to stay at 9 and the two meters at 10 and 11. The values of a program follow the same
// order.
const ParameterRow kParameterTable[] = {
    {"output", "Output", "dB", ParamKind::Continuous, -12, 12, 0, false, 1},
    {"frequency", "Frequency", "Hz", ParamKind::Continuous, 3000, 14000, 5000, true, 0},
    {"threshold", "Threshold", "dB", ParamKind::Continuous, -60, 0, -24, false, 1},
    {"range", "Range", "dB", ParamKind::Continuous, 0, 12, 12, false, 1},
    {"shape", "Shape", "", ParamKind::Choice, 0, 1, 1, false, 2},
    {"listen", "Listen", "", ParamKind::Choice, 0, 2, 0, false, 2},
    {"release", "Release", "ms", ParamKind::Continuous, 10, 250, 55, true, 0},
    {"width", "Width", "Q", ParamKind::Continuous, 0.7f, 6, 1, true, 2},
    {"cutoffset", "Cut Offset", "st", ParamKind::Continuous, -12, 12, 0, false, 1},
    {"power", "Power", "", ParamKind::Boolean, 0, 1, 1, false, 2},
    {"gainred", "Gain Red.", "dB", ParamKind::Continuous, 0, 12, 0, false, 1},
    {"detector", "Detector", "dB", ParamKind::Continuous, -60, 0, -60, false, 1},
};

TEST_F(QuessaTest, RegistersTheTwelveParametersInOrderAtTheirDefaults) {
    ASSERT_EQ(plugin->numParameters(), 12);
    for (int32_t i = 0; i < 12; ++i) {
        const ParameterRow& row = kParameterTable[i];
        const qvx::Parameter& p = plugin->parameter(i);
        SCOPED_TRACE(row.id);
        EXPECT_STREQ(p.id, row.id);
        EXPECT_STREQ(p.name, row.name);
        EXPECT_STREQ(p.shortName, row.name); // every name fits 16 characters
        EXPECT_STREQ(p.unit, row.unit);
        EXPECT_EQ(p.kind, row.kind);
        EXPECT_EQ(p.minValue, row.minValue);
        EXPECT_EQ(p.maxValue, row.maxValue);
        EXPECT_EQ(p.defaultValue, row.defaultValue);
        EXPECT_EQ(p.logarithmic, row.logarithmic);
        EXPECT_EQ(p.precision, row.precision);
        EXPECT_EQ(p.skew, 1.0f);
        EXPECT_TRUE(p.automatable);
        // Power is the switch hosts use as their bypass; the last two are meters.
        EXPECT_EQ(p.role, i == kPower     ? qvx::ParamRole::Bypass
                          : i >= kGainRed ? qvx::ParamRole::Meter
                                          : qvx::ParamRole::Ordinary);
        EXPECT_EQ(plugin->getParameterNormalized(i), p.toNormalized(row.defaultValue));
    }
    // The position of a text is the value it stands for, so Bell is 0 and Shelf is 1. Swapping
    // them would change what a program with a stored shape of 0 selects.
    EXPECT_EQ(qvx::testing::choicesOf(plugin->parameter(kShape)),
              (std::vector<std::string>{"Bell", "Shelf"}));
    EXPECT_EQ(qvx::testing::choicesOf(plugin->parameter(kListen)),
              (std::vector<std::string>{"Output", "Delta", "Detector"}));
}

TEST_F(QuessaTest, RegistersTheSevenProgramsWithoutApplyingOne) {
    // Only the five settings that differ between programs have a column; the other seven are
    // filled in below with the same values for all programs.
    struct Row {
        const char* name;
        float frequency, threshold, range, shape, release;
    };
    const Row programs[] = {
        {"Default", 5000, -24, 12, 1, 55},        {"Vocal Ess", 6500, -30, 8, 0, 60},
        {"Tight Hats", 8500, -24, 6, 0, 45},      {"Crash & Ride", 9500, -25, 6, 1, 80},
        {"Harsh Overheads", 5800, -24, 4, 0, 55}, {"Drum Bus Air", 10000, -24, 3, 1, 55},
        {"Mix Bus", 6000, -28, 2, 1, 100},
    };
    EXPECT_EQ(plugin->currentProgram(), 0);
    ASSERT_EQ(plugin->numPrograms(), 7);
    const qvx::PluginDescription& d = plugin->description();
    const char* const slugs[] = {"default",         "vocal-ess",    "tight-hats", "crash-and-ride",
                                 "harsh-overheads", "drum-bus-air", "mix-bus"};
    for (size_t i = 0; i < 7; ++i) {
        const Row& r = programs[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(plugin->programName(static_cast<int32_t>(i)), r.name);
        EXPECT_STREQ(d.programs[i].slug, slugs[i]);
        // Twelve values in parameter order, so the constants fall between the columns: output 0,
        // listen 0, width 1, cut offset 0, power 1, then the meters' rest values 0 and -60.
        const std::vector<float> expected = {0.0f,    r.frequency, r.threshold, r.range,
                                             r.shape, 0.0f,        r.release,   1.0f,
                                             0.0f,    1.0f,        0.0f,        -60.0f};
        // Building the vector from the pointer and numValues makes its length part of the
        // comparison: a program with 11 values fails even if those are right.
        EXPECT_EQ(std::vector<float>(d.programs[i].values,
                                     d.programs[i].values + d.programs[i].numValues),
                  expected);
    }
    // "Default" is the parameters' default setting.
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(d.programs[0].values[i], plugin->parameter(i).defaultValue);
    }
    // Registering programs leaves no reset pending, whereas setProgram() does request one, as the
    // Vocal Ess test checks.
    EXPECT_FALSE(resetsAtNextBlock());
}

struct ChoiceCase {
    float v;
    int32_t n;
    int32_t expected;
};

class ChoiceIndexTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceIndexTest, TruncatesWithAnOffsetAndClamps) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(choiceIndex(c.v, c.n), c.expected) << "v=" << c.v << " n=" << c.n;
}

// The results agree with truncating v * n: 0.66 * 3 = 1.98 gives 1 and 0.7 * 3 = 2.1 gives 2. For
// 0.4999 * 2 = 0.9998 the offset must be too small to reach 1. At 1.0 the product is 3, one past
// the last index, so the result is clamped to 2. NaN has to give 0 by design, since converting it
// to an integer is undefined.
INSTANTIATE_TEST_SUITE_P(
    ListenAndPower, ChoiceIndexTest,
    ::testing::Values(ChoiceCase{0.3f, 3, 0}, ChoiceCase{0.34f, 3, 1}, ChoiceCase{0.66f, 3, 1},
                      ChoiceCase{0.7f, 3, 2}, ChoiceCase{1.0f, 3, 2}, ChoiceCase{0.0f, 3, 0},
                      ChoiceCase{0.5f, 2, 1}, ChoiceCase{0.4999f, 2, 0}, ChoiceCase{1.0f, 2, 1},
                      ChoiceCase{1.7f, 2, 1}, ChoiceCase{-0.5f, 2, 0},
                      ChoiceCase{std::numeric_limits<float>::quiet_NaN(), 3, 0}));

// Truncation divides the range into n bands, rounding into n - 1 steps: for 0.3 and three choices
// that is 0.9, cut to 0, against 0.6, rounded to 1. Snapshot and text must agree, or the display
// would name a mode that is not running.
TEST_F(QuessaTest, ProcessingReadsChoicesAsDisplayedNotByRounding) {
    // 0.3 rounds to "Delta" in the framework's mapping, but reads and shows as "Output".
    plugin->setParameterNormalized(kListen, 0.3f);
    plugin->setParameterNormalized(kShape, 0.49f);
    plugin->setParameterNormalized(kPower, 0.4999f);
    ParameterSnapshot s = plugin->readParameters();
    EXPECT_EQ(s.params.listen, 0);
    EXPECT_EQ(s.params.shape, 0);
    EXPECT_EQ(s.powerTarget, 0.0f);
    std::string text;
    // As an index the argument 1.0 would be Delta, yet the text is Output: it has to come from the
    // stored 0.3.
    ASSERT_TRUE(plugin->format(kListen, 1.0f, text));
    EXPECT_EQ(text, "Output");

    // The same difference at the upper end: 0.7 * 3 = 2.1 selects 2, while 0.7 * 2 = 1.4 would
    // round to 1.
    plugin->setParameterNormalized(kListen, 0.7f);
    plugin->setParameterNormalized(kShape, 0.5f);
    plugin->setParameterNormalized(kPower, 0.5f);
    s = plugin->readParameters();
    EXPECT_EQ(s.params.listen, 2);
    EXPECT_EQ(s.params.shape, 1);
    EXPECT_EQ(s.powerTarget, 1.0f);
}

// Plain values are held normalized and converted back, so they are compared with a tolerance in
// each parameter's own unit: 0.05 is in Hz, 1e-3 in ms.
TEST_F(QuessaTest, SnapshotCarriesPlainValuesInTheCoreRecord) {
    setPlain(kOutput, 3.0f);
    setPlain(kFrequency, 8000.0f);
    setPlain(kThreshold, -30.0f);
    setPlain(kRange, 6.0f);
    setPlain(kRelease, 100.0f);
    setPlain(kWidth, 2.0f);
    setPlain(kCutOffset, -5.0f);
    const ParameterSnapshot s = plugin->readParameters();
    EXPECT_NEAR(s.params.output, 3.0f, 1e-4f);
    EXPECT_NEAR(s.params.frequency, 8000.0f, 0.05f);
    EXPECT_NEAR(s.params.threshold, -30.0f, 1e-4f);
    EXPECT_NEAR(s.params.range, 6.0f, 1e-4f);
    EXPECT_NEAR(s.params.release, 100.0f, 1e-3f);
    EXPECT_NEAR(s.params.width, 2.0f, 1e-5f);
    EXPECT_NEAR(s.params.cutOffset, -5.0f, 1e-4f);
    for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
        EXPECT_EQ(s.normalized[i], plugin->getParameterNormalized(i));
    }
}

TEST_F(QuessaTest, VocalEssProgramSelectsBellAt6500Hz) {
    plugin->setProgram(1);
    EXPECT_EQ(plugin->currentProgram(), 1);
    const ParameterSnapshot s = plugin->readParameters();
    EXPECT_NEAR(s.params.frequency, 6500.0f, 0.05f);
    EXPECT_NEAR(s.params.threshold, -30.0f, 1e-4f);
    EXPECT_NEAR(s.params.range, 8.0f, 1e-4f);
    EXPECT_NEAR(s.params.release, 60.0f, 1e-3f);
    EXPECT_EQ(s.params.shape, 0);
    EXPECT_EQ(s.params.listen, 0);
    EXPECT_EQ(s.powerTarget, 1.0f);
    EXPECT_EQ(qvx::testing::displayText(*plugin, kShape), "Bell");
    EXPECT_EQ(qvx::testing::displayText(*plugin, kFrequency), "6.5 kHz");
    EXPECT_EQ(qvx::testing::displayText(*plugin, kListen), "Output");
    EXPECT_EQ(qvx::testing::displayText(*plugin, kPower), "On");
    EXPECT_TRUE(resetsAtNextBlock());
}

TEST(QuessaFactory, TheLibraryListsQuessaThenQuessaMonoAndCreatesEach) {
    const qvx::PluginList& plugins = qvx::libraryPlugins();
    ASSERT_EQ(plugins.size(), 2);
    // One past the last entry must give null rather than read beyond the list.
    EXPECT_EQ(plugins.at(2), nullptr);
    const char* const names[] = {"Quessa", "Quessa Mono"};
    const int32_t channels[] = {2, 1};
    for (int32_t k = 0; k < 2; ++k) {
        const qvx::PluginEntry* entry = plugins.at(k);
        ASSERT_NE(entry, nullptr);
        std::unique_ptr<qvx::Plugin> p(entry->create());
        ASSERT_NE(p, nullptr);
        // Both entries yield a Quessa or a class derived from it; what tells them apart here is
        // the description.
        EXPECT_NE(dynamic_cast<Quessa*>(p.get()), nullptr);
        EXPECT_STREQ(p->description().name, names[k]);
        // Compares addresses: the entry and the instance must share one description object, so
        // what is listed before creation cannot differ from what the plugin itself reports.
        EXPECT_EQ(&entry->describe(), &p->description());
        EXPECT_EQ(p->description().numInputs, channels[k]);
        EXPECT_EQ(p->description().numOutputs, channels[k]);
    }
}

// Quessa Mono is Quessa for one channel: the same parameters, programs, latency and texts;
// its own name and identifiers, which never change once released.
TEST(QuessaMono, IsQuessaForOneChannelWithItsOwnIdentity) {
    const qvx::PluginDescription& stereo = quessaDescription();
    const qvx::PluginDescription& mono = quessaMonoDescription();
    EXPECT_STREQ(mono.name, "Quessa Mono");
    EXPECT_STREQ(mono.vendor, stereo.vendor);
    EXPECT_STREQ(mono.versionText, stereo.versionText);
    // Pointer equality: mono must use the very same parameter and program tables, not equal
    // copies, so an edit to the stereo set reaches both.
    EXPECT_EQ(mono.parameters, stereo.parameters);
    EXPECT_EQ(mono.numParameters, stereo.numParameters);
    EXPECT_EQ(mono.programs, stereo.programs);
    EXPECT_EQ(mono.numPrograms, stereo.numPrograms);
    EXPECT_EQ(mono.latency, 40);
    EXPECT_EQ(mono.tail, 40);
    // The stereo id 0x5A713465 is 1517368421, so this one is 8 higher, which changes only the last
    // character, from e to m.
    EXPECT_EQ(mono.vst2.uniqueId, 1517368429); // "Zq4m"
    EXPECT_STREQ(mono.clap.id, "com.orvenna.quessa-mono");
    EXPECT_STREQ(mono.lv2.uri, "urn:orvenna:quessa-mono");
    EXPECT_STREQ(mono.lv2.presetUriPrefix, "urn:orvenna:quessa-mono:preset:");
    EXPECT_STREQ(mono.lv2.label, "Quessa Mono");
    EXPECT_STREQ(mono.fileStem, "quessa-mono");
    // Sixteen bytes are compared and one difference is enough; with equal ids a host could not
    // tell the two plugins apart.
    EXPECT_NE(0, std::memcmp(mono.vst3.componentId, stereo.vst3.componentId, 16));
    const std::vector<std::string> features(mono.clap.features,
                                            mono.clap.features + mono.clap.numFeatures);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "mono", "de-esser"}));
}

} // namespace
} // namespace quessa::test
