// toPlain, toNormalized, defaultText, fromText and the builders for every kind.
#include "RecordingPlugin.h"
#include "framework/Parameter.h"
#include "support/CommaLocale.h"
#include "support/TestDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qvx::Parameter;
using qvx::ParamKind;
using qvx_test::makeBoolean;
using qvx_test::makeContinuous;
using qvx_test::makeInteger;

// Used as an input only; as an expected value it could never match.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr const char* kABC[] = {"A", "B", "C"};
// A single name makes a range of no width, where a mapping to normalized must not divide by the
// range.
constexpr const char* kOnly[] = {"Only"};
constexpr const char* kShapes[] = {"Bell", "Shelf"};

// The default text of a plain value, unbounded as far as any test needs.
std::string textOf(const Parameter& p, float plain) {
    // Far larger than the 64 bytes the text is formatted into, so any cut seen in a test comes
    // from defaultText and not from this buffer.
    char text[256];
    p.defaultText(plain, text, sizeof text);
    return text;
}

// Both bounds are positive, so the mapping is a ratio: halfway lies the geometric mean, the square
// root of 3000 x 14000, or 6480.74.
Parameter frequency() {
    return makeContinuous("frequency", 3000.0f, 14000.0f, 5000.0f, 1.0f, true);
}
Parameter gainDb() {
    return makeContinuous("gain", -12.0f, 12.0f, 0.0f);
}
// A skew of 0.5 raises the normalized value to the power 1 / 0.5 = 2: at 0.5 that is 0.25 of the
// range, or 25.
Parameter skewed() {
    return makeContinuous("skewed", 0.0f, 100.0f, 0.0f, 0.5f);
}
// A logarithmic range cannot start at zero, since no ratio leads away from it. The flag is then
// passed over and the skew applies, giving the same 25 at 0.5 as the record above.
Parameter logFromZero() {
    return makeContinuous("logzero", 0.0f, 100.0f, 0.0f, 0.5f, true);
}
// A negative minimum rules out the logarithm as well: 0.75 maps linearly to -10 + 0.75 x 20 = 5.
Parameter logNegative() {
    return makeContinuous("logneg", -10.0f, 10.0f, 0.0f, 1.0f, true);
}
// The minimum is the larger bound, so plain values fall as normalized ones rise: 0.25 gives 10 -
// 2.5 = 7.5.
Parameter upsideDown() {
    return makeContinuous("upside", 10.0f, 0.0f, 0.0f);
}
// Both bounds are 5: any normalized value maps to 5, and 5 maps back to 0.
Parameter flat() {
    return makeContinuous("flat", 5.0f, 5.0f, 5.0f);
}
// Ten steps put 0.25 and 0.75 exactly on 2.5 and 7.5, the halves where the rounding rule shows.
Parameter count10() {
    return makeInteger("count", 0.0f, 10.0f, 0.0f);
}
// Brings halves below zero: 0.25 gives -10 + 2.5 = -7.5, which rounds away from zero to -8.
Parameter negativeInt() {
    return makeInteger("negint", -10.0f, 0.0f, 0.0f);
}
Parameter threeChoices() {
    return qvx::makeChoiceParameter("mode", "Mode", kABC, 0);
}
Parameter oneChoice() {
    return qvx::makeChoiceParameter("one", "One", kOnly, 0);
}
// A null pointer carries no array length, so the count of 0 is passed by hand.
Parameter noChoices() {
    return qvx::makeChoiceParameter("none", "None", nullptr, 0, 0);
}
Parameter toggle() {
    return makeBoolean("power", true);
}

// One record serves both directions: `input` is a normalized value in the ToPlain suite and a
// plain one in the ToNormalized suite.
struct MappingCase {
    const char* what;
    Parameter parameter;
    float input;
    float expected;
    float tolerance; // 0: exact
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it; without it
// the record would be printed as raw bytes.
void PrintTo(const MappingCase& c, std::ostream* os) {
    *os << c.what << " at " << c.input;
}

// Exact where the arithmetic comes out exactly in floats, near where a logarithm or a power is
// involved. A NaN result fails on either branch.
void expectMapped(const MappingCase& c, float actual) {
    if (c.tolerance == 0.0f) {
        EXPECT_EQ(actual, c.expected) << c.what << " at " << c.input;
    } else {
        EXPECT_NEAR(actual, c.expected, c.tolerance) << c.what << " at " << c.input;
    }
}

class ToPlain : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ToPlain, MapsNormalizedToPlainUnits) {
    const MappingCase& c = GetParam();
    expectMapped(c, c.parameter.toPlain(c.input));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ToPlain,
    ::testing::Values(
        MappingCase{"log frequency", frequency(), 0.0f, 3000.0f, 0.0f},
        MappingCase{"log frequency", frequency(), 0.5f, 6480.74f, 0.01f},
        MappingCase{"log frequency", frequency(), 1.0f, 14000.0f, 0.01f},
        MappingCase{"linear dB", gainDb(), 0.5f, 0.0f, 0.0f},
        MappingCase{"linear dB", gainDb(), 0.25f, -6.0f, 0.0f},
        MappingCase{"skew 0.5", skewed(), 0.5f, 25.0f, 1e-4f},
        MappingCase{"log with zero minimum maps linearly with skew", logFromZero(), 0.5f, 25.0f,
                    1e-4f},
        MappingCase{"log with negative minimum maps linearly", logNegative(), 0.75f, 5.0f, 0.0f},
        MappingCase{"upside-down range", upsideDown(), 0.0f, 10.0f, 0.0f},
        MappingCase{"upside-down range", upsideDown(), 0.25f, 7.5f, 0.0f},
        MappingCase{"upside-down range", upsideDown(), 1.0f, 0.0f, 0.0f},
        MappingCase{"equal bounds", flat(), 0.7f, 5.0f, 0.0f},
        MappingCase{"integer 2.5 rounds up", count10(), 0.25f, 3.0f, 0.0f},
        MappingCase{"integer 7.5 rounds up", count10(), 0.75f, 8.0f, 0.0f},
        MappingCase{"integer 2.4 rounds down", count10(), 0.24f, 2.0f, 0.0f},
        MappingCase{"integer -7.5 rounds away from zero", negativeInt(), 0.25f, -8.0f, 0.0f},
        MappingCase{"choice 0.48", threeChoices(), 0.24f, 0.0f, 0.0f},
        MappingCase{"choice 0.5 rounds up", threeChoices(), 0.25f, 1.0f, 0.0f},
        MappingCase{"choice 1.5 rounds up", threeChoices(), 0.75f, 2.0f, 0.0f},
        MappingCase{"choice top", threeChoices(), 1.0f, 2.0f, 0.0f},
        MappingCase{"single choice", oneChoice(), 0.9f, 0.0f, 0.0f},
        MappingCase{"no choices", noChoices(), 1.0f, 0.0f, 0.0f},
        MappingCase{"boolean at one half", toggle(), 0.5f, 1.0f, 0.0f},
        MappingCase{"boolean below one half", toggle(), 0.49f, 0.0f, 0.0f}));

class ToNormalized : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ToNormalized, MapsPlainUnitsIntoUnitRange) {
    const MappingCase& c = GetParam();
    const float normalized = c.parameter.toNormalized(c.input);
    expectMapped(c, normalized);
    // Asked of each case besides its expected value, since a result inside a tolerance could still
    // lie just outside 0..1. A NaN fails both comparisons.
    EXPECT_GE(normalized, 0.0f);
    EXPECT_LE(normalized, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ToNormalized,
    ::testing::Values(MappingCase{"log frequency", frequency(), 5000.0f, 0.331609f, 1e-5f},
                      MappingCase{"log frequency bottom", frequency(), 3000.0f, 0.0f, 0.0f},
                      MappingCase{"log frequency top", frequency(), 14000.0f, 1.0f, 0.0f},
                      MappingCase{"log frequency below range", frequency(), 20.0f, 0.0f, 0.0f},
                      MappingCase{"log frequency above range", frequency(), 20000.0f, 1.0f, 0.0f},
                      MappingCase{"linear dB centre", gainDb(), 0.0f, 0.5f, 0.0f},
                      MappingCase{"skew 0.5", skewed(), 25.0f, 0.5f, 1e-6f},
                      MappingCase{"log with zero minimum maps with skew", logFromZero(), 25.0f,
                                  0.5f, 1e-6f},
                      MappingCase{"upside-down top bound", upsideDown(), 10.0f, 0.0f, 0.0f},
                      MappingCase{"upside-down bottom bound", upsideDown(), 0.0f, 1.0f, 0.0f},
                      MappingCase{"upside-down above both", upsideDown(), 20.0f, 0.0f, 0.0f},
                      MappingCase{"upside-down below both", upsideDown(), -5.0f, 1.0f, 0.0f},
                      MappingCase{"upside-down middle", upsideDown(), 2.5f, 0.75f, 0.0f},
                      MappingCase{"equal bounds", flat(), 5.0f, 0.0f, 0.0f},
                      MappingCase{"integer", count10(), 3.0f, 0.3f, 1e-7f},
                      MappingCase{"integer above range", count10(), 11.0f, 1.0f, 0.0f},
                      MappingCase{"choice index 0", threeChoices(), 0.0f, 0.0f, 0.0f},
                      MappingCase{"choice index 1", threeChoices(), 1.0f, 0.5f, 0.0f},
                      MappingCase{"choice index 2", threeChoices(), 2.0f, 1.0f, 0.0f},
                      MappingCase{"choice index beyond the list", threeChoices(), 7.0f, 1.0f, 0.0f},
                      MappingCase{"choice negative index", threeChoices(), -1.0f, 0.0f, 0.0f},
                      MappingCase{"single choice", oneChoice(), 1.0f, 0.0f, 0.0f},
                      MappingCase{"no choices", noChoices(), 3.0f, 0.0f, 0.0f},
                      MappingCase{"boolean 0.49", toggle(), 0.49f, 0.0f, 0.0f},
                      MappingCase{"boolean 0.5", toggle(), 0.5f, 1.0f, 0.0f},
                      // A NaN fails every comparison of the clamps; the result must still
                      // be a value in 0..1, the lower bound.
                      MappingCase{"continuous NaN", gainDb(), kNaN, 0.0f, 0.0f},
                      MappingCase{"log NaN", frequency(), kNaN, 0.0f, 0.0f},
                      MappingCase{"integer NaN", count10(), kNaN, 0.0f, 0.0f},
                      MappingCase{"choice NaN", threeChoices(), kNaN, 0.0f, 0.0f},
                      MappingCase{"boolean NaN", toggle(), kNaN, 0.0f, 0.0f}));

// Holds the awkward records too: equal bounds, swapped bounds, a list of one and a list of none.
std::vector<Parameter> everyKind() {
    return {frequency(),  gainDb(),    skewed(),  logFromZero(), logNegative(),
            upsideDown(), flat(),      count10(), negativeInt(), threeChoices(),
            oneChoice(),  noChoices(), toggle()};
}

TEST(ParameterMapping, ToPlainClampsNormalizedInputForEveryKind) {
    for (const Parameter& p : everyKind()) {
        // The parameter's own ends are the expected values, which works for swapped bounds as well
        // and needs no table.
        EXPECT_EQ(p.toPlain(1.5f), p.toPlain(1.0f)) << p.id;
        EXPECT_EQ(p.toPlain(-0.2f), p.toPlain(0.0f)) << p.id;
    }
}

TEST(ParameterMapping, ContinuousMappingsAreInverse) {
    // Records whose values fall on steps, and the one with equal bounds, are left out: many
    // normalized values share one plain value there, so there is no way back to the start.
    for (const Parameter& p : {frequency(), gainDb(), skewed(), logFromZero(), upsideDown()}) {
        for (int step = 0; step <= 100; ++step) {
            const float n = static_cast<float>(step) / 100.0f;
            // The tolerance covers the float rounding of a power or logarithm in each direction.
            EXPECT_NEAR(p.toNormalized(p.toPlain(n)), n, 2e-5f) << p.id << " at " << n;
        }
    }
}

TEST(ParameterMapping, QuantizedKindsReturnToTheNearestStep) {
    struct Case {
        Parameter parameter;
        float normalized;
        float stepPosition;
    };
    // 0.33 of ten steps is 3.3, rounds to 3 and returns as 0.3; 0.8 on three names is 1.6, rounds
    // to 2 and returns as 1. The start is not recovered, the step's own position is.
    const Case cases[] = {
        {count10(), 0.33f, 0.3f},     {count10(), 0.96f, 1.0f}, {threeChoices(), 0.3f, 0.5f},
        {threeChoices(), 0.8f, 1.0f}, {toggle(), 0.7f, 1.0f},   {toggle(), 0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.parameter.toNormalized(c.parameter.toPlain(c.normalized)), c.stepPosition,
                    1e-7f)
            << c.parameter.id << " at " << c.normalized;
    }
}

// `plain` goes straight to defaultText without a mapping before it, so it may lie between steps or
// outside the range.
struct TextCase {
    Parameter parameter;
    float plain;
    std::string expected;
};

// Names a failing case by its parameter and value in place of a byte dump.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.parameter.id << " at " << c.plain;
}

class DefaultText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DefaultText, FormatsPlainValue) {
    const TextCase& c = GetParam();
    EXPECT_EQ(textOf(c.parameter, c.plain), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DefaultText,
    ::testing::Values(
        TextCase{makeContinuous("p1", -1, 1, 0, 1, false, 1), -0.04f, "0.0"},
        TextCase{makeContinuous("p1", -1, 1, 0, 1, false, 1), -0.06f, "-0.1"},
        TextCase{makeContinuous("p0", -1, 1, 0, 1, false, 0), -0.4f, "0"},
        TextCase{makeContinuous("p0", -1, 1, 0, 1, false, 0), -0.6f, "-1"},
        TextCase{makeContinuous("p2", -1, 1, 0, 1, false, 2), -0.0f, "0.00"},
        TextCase{makeContinuous("p2", -20, 20, 0, 1, false, 2), -12.0f, "-12.00"},
        TextCase{makeContinuous("p2", -20, 20, 0, 1, false, 2), 3.14159f, "3.14"},
        TextCase{makeContinuous("p3", -1, 1, 0, 1, false, 3), -0.0004f, "0.000"},
        TextCase{makeContinuous("p3", -1, 1, 0, 1, false, 3), -0.0006f, "-0.001"},
        // The text is formatted into 64 bytes: at most 63 characters survive.
        TextCase{makeContinuous("p70", 0, 2, 0, 1, false, 70), 1.0f, "1." + std::string(61, '0')},
        TextCase{makeContinuous("p70", -2, 2, 0, 1, false, 70), -0.0f, "0." + std::string(60, '0')},
        TextCase{count10(), 2.5f, "3"}, TextCase{negativeInt(), -2.5f, "-3"},
        TextCase{count10(), 7.0f, "7"}, TextCase{threeChoices(), 0.0f, "A"},
        TextCase{threeChoices(), 0.5f, "B"}, TextCase{threeChoices(), 1.4f, "B"},
        TextCase{threeChoices(), 9.0f, "C"}, TextCase{threeChoices(), -3.0f, "A"},
        TextCase{noChoices(), 0.0f, ""}, TextCase{toggle(), 0.5f, "On"},
        TextCase{toggle(), 0.49f, "Off"}));

TEST(MakeChoiceParameter, FillsAChoiceRecord) {
    const Parameter p = qvx::makeChoiceParameter("shape", "Shape", kShapes, 1);
    EXPECT_EQ(p.kind, ParamKind::Choice);
    EXPECT_STREQ(p.id, "shape");
    EXPECT_STREQ(p.name, "Shape");
    EXPECT_STREQ(p.unit, "");
    // Comparing the whole list checks the number of names together with their order.
    EXPECT_EQ(qvx::testing::choicesOf(p), (std::vector<std::string>{"Bell", "Shelf"}));
    // With no short name given, the full name stands in for it.
    EXPECT_STREQ(p.shortName, "Shape");
    EXPECT_EQ(p.role, qvx::ParamRole::Ordinary);
    EXPECT_EQ(p.minValue, 0.0f);
    EXPECT_EQ(p.maxValue, 1.0f);
    // A list's default is a plain index, not a normalized value; with two names the index 1 is
    // also the top, hence the 1 expected at the end.
    EXPECT_EQ(p.defaultValue, 1.0f);
    EXPECT_EQ(p.skew, 1.0f);
    EXPECT_FALSE(p.logarithmic);
    EXPECT_EQ(p.precision, 2);
    EXPECT_TRUE(p.automatable);
    EXPECT_EQ(p.toNormalized(p.defaultValue), 1.0f);

    // The maximum is the last index, but an empty list gives 0 and not -1, which would turn the
    // range upside down.
    EXPECT_EQ(noChoices().maxValue, 0.0f);
    EXPECT_EQ(threeChoices().maxValue, 2.0f);
}

TEST(MakeContinuousParameter, FillsAContinuousRecord) {
    const Parameter p = qvx::makeContinuousParameter("frequency", "Frequency", "Hz", 3000.0f,
                                                     14000.0f, 5000.0f, true, 0);
    EXPECT_EQ(p.kind, ParamKind::Continuous);
    EXPECT_STREQ(p.id, "frequency");
    EXPECT_STREQ(p.name, "Frequency");
    EXPECT_STREQ(p.unit, "Hz");
    EXPECT_EQ(p.minValue, 3000.0f);
    EXPECT_EQ(p.maxValue, 14000.0f);
    EXPECT_EQ(p.defaultValue, 5000.0f);
    EXPECT_EQ(p.skew, 1.0f);
    EXPECT_TRUE(p.logarithmic);
    EXPECT_EQ(p.precision, 0);
    EXPECT_TRUE(p.automatable);
    EXPECT_EQ(p.numChoices, 0);
    EXPECT_STREQ(p.shortName, "Frequency");
    // The default is kept in plain units and is mapped only when asked for.
    EXPECT_NEAR(p.toNormalized(p.defaultValue), 0.331609f, 1e-5f);
    // A precision of 0 rounds to whole units and leaves out the decimal point; the unit is not
    // part of the text.
    EXPECT_EQ(textOf(p, 6480.74f), "6481");

    // Linear with two decimals unless asked otherwise.
    const Parameter linear =
        qvx::makeContinuousParameter("gain", "Gain", "dB", -12.0f, 12.0f, 0.0f);
    EXPECT_FALSE(linear.logarithmic);
    EXPECT_EQ(linear.precision, 2);
    EXPECT_EQ(linear.toNormalized(0.0f), 0.5f);
    EXPECT_EQ(textOf(linear, -6.0f), "-6.00");
}

// The linear, skewed and integer mappings compute minValue + n x range as one
// fused multiply-add: a single rounding instead of two. The cases are inputs
// where the two differ, so a separate multiply and add shows up here (the
// project builds without automatic contraction).
TEST(ParameterMapping, LinearSkewedAndIntegerMappingsRoundOnce) {
    struct Case {
        const char* what;
        Parameter parameter;
        float normalized;
    };
    // The second integer case works like the first: the float nearest 0.52 is a little smaller, so
    // fused the sum is 3.4999998 and rounds to 3, while the separate product rounds up to 6.5, the
    // sum is 3.5 and the result 4.
    const Case cases[] = {
        {"linear -12..12", gainDb(), 0.00218f},
        {"linear -12..12", gainDb(), 0.00455f},
        {"skew 0.5 over 0.7..6", makeContinuous("width", 0.7f, 6.0f, 1.0f, 0.5f), 0.03036f},
        {"skew 0.5 over 0.7..6", makeContinuous("width", 0.7f, 6.0f, 1.0f, 0.5f), 0.03344f},
        // 0.2 x 12.5 is 2.50000004, rounded to 2.5 when multiplied alone: fused
        // the sum stays above -0.5 and rounds to 0, separately it rounds to -1.
        {"integer -3..9.5", makeInteger("steps", -3.0f, 9.5f, 0.0f), 0.2f},
        {"integer -3..9.5", makeInteger("steps", -3.0f, 9.5f, 0.0f), 0.52f},
    };
    for (const Case& c : cases) {
        const Parameter& p = c.parameter;
        const float range = p.maxValue - p.minValue;
        // The shaping is worked out as the mapping is expected to do it, so the two results below
        // differ only in how the multiply and add are rounded.
        const float shaped = p.skew == 1.0f ? c.normalized : std::pow(c.normalized, 1.0f / p.skew);
        float fused = std::fmaf(range, shaped, p.minValue);
        float separate = range * shaped + p.minValue;
        // Rounding to whole numbers hides most last-digit differences, so integer inputs have to
        // be picked where the two sums fall on different sides of a half.
        if (p.kind == ParamKind::Integer) {
            fused = std::round(fused);
            separate = std::round(separate);
        }
        // Guards the table itself: if both ways agreed, the comparison below would pass whichever
        // one toPlain used.
        ASSERT_NE(fused, separate) << c.what << " at " << c.normalized << ": not a telling case";
        EXPECT_EQ(p.toPlain(c.normalized), fused) << c.what << " at " << c.normalized;
    }
}

// A text names a value the same way for every edition: a choice by its exact name only, any
// other kind by a number in either decimal notation, cut to the float range; no value from
// "nan", from a text without a number, or from one longer than the bound.
TEST(ParameterFromText, ReadsChoiceNamesAndNumbers) {
    struct Case {
        Parameter parameter;
        std::string text;
        bool read;
        float plain; // when read
    };
    // Exactly as long as the bound allows, so one more "0" must be refused. As a number it is far
    // beyond a float, hence the largest float as its expected value.
    const std::string longest = "1" + std::string(qvx::kMaxParameterTextChars - 1, '0');
    // fromText holds nothing within the parameter's range and cuts to no step: "7.4" stays 7.4 for
    // an integer, and "1e300" gives the largest float and not gain's 12. An infinity is cut in the
    // same way, but a NaN is no value. An empty text names nothing even in a list without names.
    const Case cases[] = {
        {threeChoices(), "B", true, 1.0f},
        {threeChoices(), "C", true, 2.0f},
        {threeChoices(), "b", false, 0.0f},
        {threeChoices(), "B ", false, 0.0f},
        {threeChoices(), "1", false, 0.0f},
        {noChoices(), "", false, 0.0f},
        {gainDb(), "-6.5 dB", true, -6.5f},
        {gainDb(), "1,5", true, 1.5f},
        {gainDb(), "  +3e0", true, 3.0f},
        {gainDb(), "nan", false, 0.0f},
        {gainDb(), "dB", false, 0.0f},
        {gainDb(), "", false, 0.0f},
        {gainDb(), "1e300", true, std::numeric_limits<float>::max()},
        {gainDb(), "-inf", true, -std::numeric_limits<float>::max()},
        {count10(), "7.4", true, 7.4f},
        {toggle(), "1", true, 1.0f},
        {gainDb(), longest, true, std::numeric_limits<float>::max()},
        {gainDb(), longest + "0", false, 0.0f},
    };
    const qvx::testing::CommaLocale comma; // a host that set a decimal comma reads alike
    // Stops here if the locale could not be set, since the readings below would then prove nothing
    // about a decimal comma.
    ASSERT_TRUE(comma.active());
    for (const Case& c : cases) {
        float plain = -123.0f;
        EXPECT_EQ(c.parameter.fromText(c.text.c_str(), plain), c.read) << c.text;
        // A refused text has to leave the variable as it was, which -123, expected by no case,
        // makes visible.
        EXPECT_EQ(plain, c.read ? c.plain : -123.0f) << c.text;
    }
    float plain = 0.0f;
    EXPECT_FALSE(gainDb().fromText(nullptr, plain));
}

} // namespace
