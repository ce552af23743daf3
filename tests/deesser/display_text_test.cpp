// The display texts of the de-esser's parameters.
#include "QuessaHarness.h"

#include <ostream>
#include <string>

namespace quessa::test {
namespace {

// A plain value formatted directly; `frequency` and `rate` set the context that the cut
// offset text depends on.
struct NumberCase {
    int32_t index;
    float plain;
    const char* expected;
    // The defaults serve the cases whose text does not depend on them; a rate of 44100 also means
    // that the test does not call prepare.
    float frequency = 5000.0f;
    double rate = 44100.0;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case with it instead of
// dumping raw bytes, so it must stay in the namespace of the type.
std::ostream& operator<<(std::ostream& os, const NumberCase& c) {
    return os << "index " << c.index << " plain " << c.plain << " -> " << c.expected;
}

// GoogleTest builds a new fixture for each case, so every case starts with its own plug-in and no
// cell carries over.
class NumberDisplayTest : public QuessaTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberDisplayTest, FormatsInWorkingUnits) {
    const NumberCase& c = GetParam();
    if (c.rate != 44100.0) {
        plugin->prepare(c.rate, 128);
    }
    // Has to come before the formatting, because the cut offset text is worked out from the
    // frequency cell and not from the plain value alone.
    setPlain(kFrequency, c.frequency);
    std::string text = "untouched";
    ASSERT_TRUE(plugin->format(c.index, c.plain, text));
    EXPECT_EQ(text, c.expected);
}

// An offset of 12 doubles 5000 Hz to 10.0 kHz and -12 halves it to 2.5 kHz. From 14000 Hz the
// doubled 28 kHz is capped; the expected texts match 0.45 times the rate, 19845 Hz at 44100 and
// 21600 Hz at 48000. The neighbouring pairs pin the edges: offset 0.04 reads Follow but 0.05 a
// frequency, gain reduction 0.04 has no sign but 0.05 reads -0.1, and the detector leaves -INF
// between -59.95 and -59.9.
INSTANTIATE_TEST_SUITE_P(
    AllNumbers, NumberDisplayTest,
    ::testing::Values(
        NumberCase{kOutput, 0.0f, "+0.0 dB"}, NumberCase{kOutput, 6.0f, "+6.0 dB"},
        NumberCase{kOutput, -3.5f, "-3.5 dB"}, NumberCase{kOutput, -0.04f, "-0.0 dB"},
        NumberCase{kFrequency, 5000.0f, "5.0 kHz"}, NumberCase{kFrequency, 14000.0f, "14.0 kHz"},
        NumberCase{kThreshold, -24.0f, "-24.0 dB"}, NumberCase{kRange, 12.0f, "12.0 dB"},
        NumberCase{kRelease, 55.0f, "55 ms"}, NumberCase{kWidth, 1.0f, "Q 1.00"},
        NumberCase{kCutOffset, 0.0f, "Follow"}, NumberCase{kCutOffset, 0.04f, "Follow"},
        NumberCase{kCutOffset, -0.04f, "Follow"},
        NumberCase{kCutOffset, 12.0f, "10.0 kHz", 5000.0f},
        NumberCase{kCutOffset, 12.0f, "19.8 kHz", 14000.0f},
        NumberCase{kCutOffset, 12.0f, "21.6 kHz", 14000.0f, 48000.0},
        NumberCase{kCutOffset, -12.0f, "2.5 kHz", 5000.0f},
        NumberCase{kCutOffset, 0.05f, "5.0 kHz", 5000.0f}, NumberCase{kGainRed, 0.0f, "0.0"},
        NumberCase{kGainRed, 0.04f, "0.0"}, NumberCase{kGainRed, 0.05f, "-0.1"},
        NumberCase{kGainRed, 3.2f, "-3.2"}, NumberCase{kGainRed, 12.0f, "-12.0"},
        NumberCase{kDetector, -60.0f, "-INF"}, NumberCase{kDetector, -59.95f, "-INF"},
        NumberCase{kDetector, -59.9f, "-59.9"}, NumberCase{kDetector, 0.0f, "0.0"}));

// Switches and lists are named from the value cell, whatever plain value is passed.
struct ChoiceCase {
    int32_t index;
    float normalized;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const ChoiceCase& c) {
    return os << "index " << c.index << " normalized " << c.normalized << " -> " << c.expected;
}

class ChoiceDisplayTest : public QuessaTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Checks the name by two routes, the registry's display text and the plug-in's own formatter,
// which must agree once the cell is set.
TEST_P(ChoiceDisplayTest, NamesWhatIsProcessed) {
    const ChoiceCase& c = GetParam();
    plugin->setParameterNormalized(c.index, c.normalized);
    EXPECT_EQ(qvx::testing::displayText(*plugin, c.index), c.expected);
    std::string text;
    // The same 1.0 goes in for every case, so a formatter that used it could not name both Off and
    // On correctly.
    ASSERT_TRUE(plugin->format(c.index, 1.0f, text)); // plain is not used
    EXPECT_EQ(text, c.expected);
}

// Listen at 0.3 must still read Output although 0.5 is nearer than 0, so the steps are not found
// by rounding to the closest of 0, 0.5 and 1. Power changes at exactly 0.5, with 0.4999 still Off.
INSTANTIATE_TEST_SUITE_P(
    ShapeListenPower, ChoiceDisplayTest,
    ::testing::Values(ChoiceCase{kShape, 1.0f, "Shelf"}, ChoiceCase{kShape, 0.0f, "Bell"},
                      ChoiceCase{kListen, 0.0f, "Output"}, ChoiceCase{kListen, 0.3f, "Output"},
                      ChoiceCase{kListen, 0.5f, "Delta"}, ChoiceCase{kListen, 1.0f, "Detector"},
                      ChoiceCase{kPower, 0.0f, "Off"}, ChoiceCase{kPower, 0.4999f, "Off"},
                      ChoiceCase{kPower, 0.5f, "On"}, ChoiceCase{kPower, 1.0f, "On"}));

TEST_F(QuessaTest, DisplayOfTheCurrentValuesGoesThroughTheFormatter) {
    // The registry passes toPlain of the cell; the texts follow the cells.
    setPlain(kOutput, -6.0f);
    // Set before the frequency on purpose for the check: the text must use the frequency held when
    // it is asked for, giving the capped 19.8 kHz.
    setPlain(kCutOffset, 12.0f);
    setPlain(kFrequency, 14000.0f);
    EXPECT_EQ(qvx::testing::displayText(*plugin, kOutput), "-6.0 dB");
    EXPECT_EQ(qvx::testing::displayText(*plugin, kCutOffset), "19.8 kHz");
    // Neither meter is set here, so these are the texts of a new plug-in's meter cells.
    EXPECT_EQ(qvx::testing::displayText(*plugin, kDetector), "-INF");
    EXPECT_EQ(qvx::testing::displayText(*plugin, kGainRed), "0.0");
}

// The text of any value (hosts label a position before they set it): numbers through the
// de-esser's own formatter, switches and lists by the step of that value; the cells stay.
TEST_F(QuessaTest, TextOfAnyValueLeavesTheCellsAlone) {
    struct Case {
        int32_t index;
        float normalized;
        const char* expected;
    };
    // Power is asked on both sides of its switch point: whichever state the cell holds, one of the
    // two texts differs from it and can only come from the value passed in.
    const Case cases[] = {{kOutput, 0.75f, "+6.0 dB"},  {kThreshold, 0.5f, "-30.0 dB"},
                          {kCutOffset, 0.5f, "Follow"}, {kShape, 0.0f, "Bell"},
                          {kListen, 1.0f, "Detector"},  {kPower, 0.3f, "Off"},
                          {kPower, 0.7f, "On"}};
    for (const Case& c : cases) {
        const float cell = plugin->getParameterNormalized(c.index);
        // The filler makes a call that reports success without writing the buffer fail the
        // comparison.
        char text[64] = "untouched";
        ASSERT_TRUE(plugin->parameterTextOf(c.index, c.normalized, text, sizeof text));
        EXPECT_STREQ(text, c.expected) << c.index;
        // Exact equality is right here, since a cell that nobody wrote must return the same float.
        EXPECT_EQ(plugin->getParameterNormalized(c.index), cell) << c.index;
    }
    // kNumParameters is the first index out of range. The call must fail and also empty the
    // buffer, so the old "x" may not remain.
    char text[8] = "x";
    EXPECT_FALSE(plugin->parameterTextOf(kNumParameters, 0.5f, text, sizeof text));
    EXPECT_STREQ(text, "");
    // Four bytes hold three characters and the terminator, so "-30.0 dB" is cut to "-30" and the
    // call still succeeds.
    char tiny[4];
    ASSERT_TRUE(plugin->parameterTextOf(kThreshold, 0.5f, tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "-30");
}

} // namespace
} // namespace quessa::test
