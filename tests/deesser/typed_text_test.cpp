// The de-esser reading back what its display shows and what users type (the texts VST 3 and
// CLAP hosts hand over), straight through the plug-in's face; the VST 2.x reading of a text
// stays the number at its start.
#include "QuessaHarness.h"
#include "support/TypedTextCases.h"

#include <cstring>
#include <optional>
#include <string>

namespace quessa::test {
namespace {

using testing::TextContext;

// The plug-in as the typed-text tables drive it: prepared at the context's rate, with its
// detection frequency set.
class PluginTexts {
public:
    explicit PluginTexts(TestedQuessa& plugin) : plugin_(plugin) {}

    void enter(const TextContext& context) {
        plugin_.prepare(context.rate, 128);
        plugin_.setParameterPlain(kFrequency, context.frequency);
    }
    std::string show(int32_t index, float plain) const {
        char text[64] = {};
        plugin_.parameterTextOf(index, plugin_.parameter(index).toNormalized(plain), text,
                                sizeof text);
        return text;
    }
    std::optional<float> read(int32_t index, const std::string& text) const {
        float plain = 0.0f;
        if (!plugin_.parameterValueOf(index, text.c_str(), plain)) {
            return std::nullopt;
        }
        return plain;
    }

private:
    TestedQuessa& plugin_;
};

TEST_F(QuessaTest, TypedTextsGiveTheValuesTheyName) {
    PluginTexts texts(*plugin);
    testing::inBothLocales([&] { testing::checkTypedTexts(texts); });
}

TEST_F(QuessaTest, ShownValuesReadBackAsTheyAreShown) {
    PluginTexts texts(*plugin);
    testing::inBothLocales([&] { testing::checkShownValues(texts); });
}

TEST_F(QuessaTest, EveryShownTextOverTheRangeComesBack) {
    PluginTexts texts(*plugin);
    // More points than the editions walk: the texts between theirs too, among them both kinds
    // the reading changes on purpose.
    EXPECT_GT(testing::checkEveryShownText(texts, "Plug-in", 481), 0);
}

// The cut offset's texts follow the detection frequency as it is now: one text, read at two
// detection frequencies, names two offsets that show it.
TEST_F(QuessaTest, CutFrequencyTextsReadFromTheDetectionFrequencyNow) {
    PluginTexts texts(*plugin);
    const struct {
        float frequency;
        float semitones;
    } cases[] = {{5000.0f, 12.0f},
                 {7000.0f, testing::semitones(10000.0f, 7000.0f)},
                 {14000.0f, testing::semitones(10000.0f, 14000.0f)}};
    for (const auto& c : cases) {
        texts.enter({c.frequency, 44100.0});
        const std::optional<float> read = texts.read(kCutOffset, "10.0 kHz");
        ASSERT_TRUE(read.has_value()) << c.frequency;
        EXPECT_PRED2(testing::samePlain, c.semitones, *read) << c.frequency;
        EXPECT_EQ("10.0 kHz", texts.show(kCutOffset, *read)) << c.frequency;
    }
}

// Reading sets nothing, and refuses texts it cannot read safely.
TEST_F(QuessaTest, ReadingSetsNothingAndRefusesWhatItCannotRead) {
    setPlain(kThreshold, -40.0f);
    float cells[kNumParameters];
    for (int32_t i = 0; i < kNumParameters; ++i) {
        cells[i] = plugin->getParameterNormalized(i);
    }
    float plain = -99.0f;
    for (int32_t i = 0; i < kNumParameters; ++i) {
        const std::string shown = qvx::testing::displayText(*plugin, i);
        EXPECT_TRUE(plugin->parameterValueOf(i, shown.c_str(), plain)) << shown;
    }
    EXPECT_FALSE(plugin->parameterValueOf(kNumParameters, "1", plain));
    EXPECT_FALSE(plugin->parameterValueOf(kThreshold, nullptr, plain));
    // Not terminated within the longest text a parameter reads: refused unread.
    char unterminated[qvx::kMaxParameterTextChars + 1];
    std::memset(unterminated, '1', sizeof unterminated);
    plain = -99.0f;
    EXPECT_FALSE(plugin->parameterValueOf(kFrequency, unterminated, plain));
    EXPECT_EQ(-99.0f, plain);
    for (int32_t i = 0; i < kNumParameters; ++i) {
        EXPECT_EQ(cells[i], plugin->getParameterNormalized(i)) << i;
    }
}

// VST 2.x hosts set a value from a text (effString2Parameter) as they always have: the number
// at its start, in plain units. The typed reading takes the same text in the display's units.
TEST_F(QuessaTest, Vst2ReadingOfATextStaysTheNumberAtItsStart) {
    const struct {
        int32_t index;
        const char* text;
        bool set;
        float setPlain; // what parameterFromText sets
        float typed;    // what parameterValueOf reads (kRefused: nothing)
    } cases[] = {
        {kFrequency, "7.0 kHz", true, 3000.0f, 7000.0f},
        {kFrequency, "8000", true, 8000.0f, 8000.0f},
        {kWidth, "Q 2.50", false, 0.0f, 2.5f},
        {kCutOffset, "Follow", false, 0.0f, 0.0f},
        {kPower, "On", false, 0.0f, 1.0f},
        {kRelease, "0.1 s", true, 10.0f, 100.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set, plugin->parameterFromText(c.index, c.text)) << c.text;
        if (c.set) {
            EXPECT_PRED2(testing::samePlain, c.setPlain, plugin->getParameterPlain(c.index))
                << c.text;
        }
        float plain = 0.0f;
        ASSERT_TRUE(plugin->parameterValueOf(c.index, c.text, plain)) << c.text;
        EXPECT_PRED2(testing::samePlain, c.typed, plain) << c.text;
    }
}

} // namespace
} // namespace quessa::test
