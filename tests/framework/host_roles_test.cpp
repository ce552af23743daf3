// What the face answers every edition about a parameter's role: the host's value of the bypass
// switch both ways, which parameters a host may write under each format's rule, the steps of
// a stepped parameter, a plain value held within the range, a typed step text, and a typed
// text read by the plug-in or by its parameter.
#include "RecordingPlugin.h"
#include "framework/Parameter.h"
#include "support/TestDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using qvx::HostWrites;
using qvx::Parameter;
using qvx::ParamRole;
using qvx_test::makeBoolean;
using qvx_test::makeContinuous;
using qvx_test::makeInteger;

// Three names give plain steps 0, 1 and 2, found at 0, 0.5 and 1 in normalized terms; "Notch" is
// therefore the top step, 2.
constexpr const char* kShapes[] = {"Bell", "Shelf", "Notch"};

// Each call hands out a record of its own, so a test can alter its copy's range without disturbing
// the other cases.
Parameter power() {
    return qvx::withRole(makeBoolean("power", true), ParamRole::Bypass);
}
// The range 0..12 puts the normalized 0.5 at 6 dB exactly, so the cases can compare without a
// tolerance.
Parameter meter() {
    return qvx::withRole(makeContinuous("gainred", 0.0f, 12.0f, 0.0f), ParamRole::Meter);
}
// The range is 24 wide: a normalized 0.25 is -12 + 0.25 x 24 = -6, the pair the cases use.
Parameter gain() {
    return makeContinuous("gain", -12.0f, 12.0f, 0.0f);
}
Parameter shape() {
    return qvx::makeChoiceParameter("shape", "Shape", kShapes, 1);
}

// The host's view of the switch is a reflection: 1 minus the value when normalized, minimum plus
// maximum minus the value when plain. The numbers are exact in binary, so the comparisons can be
// exact too.
TEST(HostRoles, TheBypassSwitchIsShownInvertedAndEveryOtherParameterAsItIs) {
    struct Case {
        const char* name;
        Parameter p;
        float cell;       // the plug-in's normalized value
        float host;       // the host's normalized value of it
        double plain;     // the plug-in's plain value
        double hostPlain; // the host's plain value of it
    };
    // 0.25 on the switch comes out as 0.75 and not as a step, because the reflection does no
    // rounding. The meter and the list show that only the bypass role turns a value round, not the
    // kind of parameter.
    const Case cases[] = {
        {"power on: not bypassed", power(), 1.0f, 0.0f, 1.0, 0.0},
        {"power off: bypassed", power(), 0.0f, 1.0f, 0.0, 1.0},
        {"power between the steps", power(), 0.25f, 0.75f, 0.25, 0.75},
        {"an ordinary value", gain(), 0.25f, 0.25f, -6.0, -6.0},
        {"a meter", meter(), 0.5f, 0.5f, 6.0, 6.0},
        {"a list", shape(), 0.5f, 0.5f, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p.hostNormalized(c.cell), c.host);
        // Fed the host's value, the same function has to return the plug-in's: 0.25 to 0.75 and
        // back to 0.25. That lets one function serve both directions, with no second one to keep
        // in step.
        EXPECT_EQ(c.p.hostNormalized(c.host), c.cell) << "its own inverse";
        EXPECT_EQ(c.p.hostPlain(c.plain), c.hostPlain);
        EXPECT_EQ(c.p.hostPlain(c.hostPlain), c.plain) << "its own inverse";
    }
    // A bypass switch over another range is mirrored within that range.
    Parameter upsideDown = power();
    // Over 1..3 the reflection is 1 + 3 - value: 1 becomes 3 and 2.5 becomes 1.5. Subtracting from
    // one, which suits the usual 0..1 switch, would give 0 and -1.5, outside the range.
    upsideDown.minValue = 1.0f;
    upsideDown.maxValue = 3.0f;
    EXPECT_EQ(upsideDown.hostPlain(1.0), 3.0);
    EXPECT_EQ(upsideDown.hostPlain(2.5), 1.5);
}

TEST(HostRoles, HostsWriteWhatTheirFormatsRuleLetsThrough) {
    struct Case {
        const char* name;
        Parameter p;
        bool everyWrite;       // VST 2.x: meters included
        bool allButMeterWrite; // VST 3 and CLAP
    };
    // The two rules part only at the meter. The bypass switch has a role of its own too, yet hosts
    // may write it under either rule, so a check for "ordinary" alone would be wrong.
    const Case cases[] = {
        {"ordinary", gain(), true, true},
        {"bypass", power(), true, true},
        {"list", shape(), true, true},
        {"meter", meter(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p.hostMayWrite(HostWrites::Every), c.everyWrite);
        EXPECT_EQ(c.p.hostMayWrite(HostWrites::AllButMeters), c.allButMeterWrite);
    }
}

TEST(HostRoles, StepsOfEachKind) {
    // Only the names are taken away; maxValue stays 2 from the three names. The expected step
    // count of 0 thus comes from the number of names and not from the range, and it must not turn
    // into -1.
    Parameter noNames = shape();
    noNames.numChoices = 0;
    noNames.choices = nullptr;
    struct Case {
        const char* name;
        Parameter p;
        bool stepped;
        int32_t steps;
    };
    // A step count is the number of moves between values, one less than the number of values:
    // -2..5 holds eight integers and counts 7, a switch counts 1. A count of 0 alone does not mean
    // continuous, as the list without names shows, so stepped() has to be asked as well.
    const Case cases[] = {
        {"continuous", gain(), false, 0},
        {"integer -2..5", makeInteger("n", -2, 5, 0), true, 7},
        {"switch", power(), true, 1},
        {"three names", shape(), true, 2},
        {"a list without names", noNames, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p.stepped(), c.stepped);
        EXPECT_EQ(c.p.stepCount(), c.steps);
    }
}

TEST(HostRoles, PlainValuesAreHeldWithinTheRangeAndSteppedOnesCutToWholeNumbers) {
    // With the bounds swapped, -20 still has to end at -12, the nearer end. Taking minValue as the
    // lower bound would first lift it to 12.
    Parameter upsideDown = gain();
    upsideDown.minValue = 12.0f;
    upsideDown.maxValue = -12.0f;
    struct Case {
        const char* name;
        Parameter p;
        double plain;
        double held;
    };
    // Fractions are cut toward zero and not rounded: 1.9 gives step 1, -1.5 gives -1 where a floor
    // would give -2, and 0.99 leaves the switch off. This differs from toPlain, which rounds to
    // the nearest step. The input is a double, and -1.0e300 is far outside what a float can hold,
    // so the limiting has to come before any narrowing.
    const Case cases[] = {
        {"inside", gain(), 3.25, 3.25},
        {"above", gain(), 40.0, 12.0},
        {"below", gain(), -1.0e300, -12.0},
        {"infinity", gain(), std::numeric_limits<double>::infinity(), 12.0},
        {"upside-down range", upsideDown, -20.0, -12.0},
        {"a list's step cut", shape(), 1.9, 1.0},
        {"a list below", shape(), -0.5, 0.0},
        {"a list above", shape(), 7.0, 2.0},
        {"an integer cut toward zero", makeInteger("n", -2, 5, 0), -1.5, -1.0},
        {"a switch", power(), 0.99, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p.limitPlain(c.plain), c.held);
    }
    // No bound catches a NaN; it comes back as a NaN, and the caller has to deal with it. The
    // check needs isnan because a NaN does not equal itself.
    EXPECT_TRUE(std::isnan(gain().limitPlain(std::nan(""))));
}

TEST(HostRoles, TypedTextsNameStepsByTheirOwnTextsAndEverythingElseAsFromText) {
    struct Case {
        const char* name;
        Parameter p;
        const char* text;
        bool read;
        float plain;
    };
    // A switch takes its own words and also a number, a list takes its names, and a number may
    // carry its unit behind it. A word that belongs to another kind is refused: "On" means nothing
    // to the list.
    const Case cases[] = {
        {"switch On", power(), "On", true, 1.0f},
        {"switch Off", power(), "Off", true, 0.0f},
        {"switch as a number", power(), "1", true, 1.0f},
        {"switch, another word", power(), "Yes", false, 0.0f},
        {"integer step", makeInteger("n", -2, 5, 0), "-2", true, -2.0f},
        {"list name", shape(), "Notch", true, 2.0f},
        {"list, unknown name", shape(), "On", false, 0.0f},
        {"number", gain(), "-3.5 dB", true, -3.5f},
        {"not a number", gain(), "nan", false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float plain = -99.0f;
        EXPECT_EQ(c.p.fromTypedText(c.text, plain), c.read);
        // The value is compared after a successful reading only; what a refusal leaves in the
        // variable is not settled here.
        if (c.read) {
            EXPECT_EQ(plain, c.plain);
        }
    }
    float plain = 0.0f;
    EXPECT_FALSE(power().fromTypedText(nullptr, plain));
    // Longer than any text a parameter reads.
    const std::string tooLong(300, '1');
    // All characters are digits, so the text would be a number but for its length.
    EXPECT_FALSE(makeInteger("n", -2, 5, 0).fromTypedText(tooLong.c_str(), plain));
}

// A plug-in that reads the texts of its first parameter itself: "big" is a value beyond the
// range, "none" no value, "odd" a NaN; every other text it leaves to the parameter.
class ReadingPlugin : public qvx::Plugin {
public:
    explicit ReadingPlugin(const qvx::PluginDescription& description) : Plugin(description) {}
    void process(qvx::ProcessBlock&) override {}

protected:
    // The three answers steer the caller: Unread passes the text on to the parameter, NoValue ends
    // the reading with a refusal, and Value says that `plain` has been filled. `plain` is written
    // on the last path alone.
    qvx::TextReading readParameterText(int32_t index, const char* text,
                                       float& plain) const override {
        // A std::string cannot be built from a null pointer, so the null text tried further down
        // has to be refused before this hook is asked.
        const std::string typed = text;
        if (index != 0 || (typed != "big" && typed != "none" && typed != "odd")) {
            return qvx::TextReading::Unread;
        }
        if (typed == "none") {
            return qvx::TextReading::NoValue;
        }
        // Both results are reported as a Value although neither can be used as it is: 1000 lies
        // beyond gain's top of 12 and the other is no number. Limiting and the NaN check are left
        // to the caller.
        plain = typed == "big" ? 1000.0f : std::numeric_limits<float>::quiet_NaN();
        return qvx::TextReading::Value;
    }
};

// The order under test: the plug-in is asked first, then the parameter, and whichever answers has
// its value held within the range. A refusal leaves the caller's variable alone, and reading a
// text never moves a parameter.
TEST(HostRoles, TypedTextsReadByThePlugInOrItsParameterWithinTheRangeSettingNothing) {
    qvx::testing::TestDescription description;
    // The order of adding fixes the indices the cases use: gain 0, the switch 1, the list 2, which
    // makes 3 the first index out of range.
    description.add(gain());
    description.add(power());
    description.add(shape());
    ReadingPlugin plugin(description.get());
    struct Case {
        const char* name;
        int32_t index;
        const char* text;
        bool read;
        float plain;
    };
    // "big" becomes 1000 and is held at 12; "-30" goes unread by the plug-in, is read by the
    // parameter and held at -12. "none" must not fall through to the parameter, and "odd" is
    // turned down although the plug-in called it a value. At index 2 "big" reaches the list, which
    // has no such name.
    const Case cases[] = {
        {"the plug-in's value, held within the range", 0, "big", true, 12.0f},
        {"the plug-in's refusal", 0, "none", false, 0.0f},
        {"the plug-in's NaN", 0, "odd", false, 0.0f},
        {"left to the parameter", 0, "-3.5 dB", true, -3.5f},
        {"the parameter's number, held within the range", 0, "-30", true, -12.0f},
        {"the parameter's refusal", 0, "loud", false, 0.0f},
        {"a switch's step text", 1, "Off", true, 0.0f},
        {"a list name", 2, "Notch", true, 2.0f},
        {"a list name read by no plug-in", 2, "big", false, 0.0f},
        {"an index beyond the parameters", 3, "1", false, 0.0f},
        {"a negative index", -1, "1", false, 0.0f},
    };
    // Taken before any text is read, to be compared with the cells after the last one.
    const float cells[] = {plugin.getParameterNormalized(0), plugin.getParameterNormalized(1),
                           plugin.getParameterNormalized(2)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float plain = -99.0f;
        EXPECT_EQ(plugin.parameterValueOf(c.index, c.text, plain), c.read);
        // -99 lies outside all three ranges, so finding it again proves that a refusal wrote
        // nothing.
        EXPECT_EQ(plain, c.read ? c.plain : -99.0f);
    }
    float plain = -99.0f;
    EXPECT_FALSE(plugin.parameterValueOf(0, nullptr, plain));
    // One character over the bound is the shortest text that must be refused for its length.
    const std::string tooLong(qvx::kMaxParameterTextChars + 1, '1');
    EXPECT_FALSE(plugin.parameterValueOf(0, tooLong.c_str(), plain));
    EXPECT_EQ(plain, -99.0f);
    for (int32_t index = 0; index < 3; ++index) {
        EXPECT_EQ(plugin.getParameterNormalized(index), cells[index]) << "nothing is set";
    }
}

} // namespace

namespace {

TEST(HostRoles, PlainValuesForHostsMapBackToTheSameCell) {
    // Logarithmic, linear and skewed ranges each round differently on the way to a cell and back,
    // so one of each kind is tried.
    const Parameter release =
        qvx::makeContinuousParameter("release", "Release", "ms", 10.0f, 250.0f, 55.0f, true, 0);
    const Parameter threshold = gain();
    const Parameter frequency = qvx::makeContinuousParameter("frequency", "Frequency", "Hz",
                                                             3000.0f, 14000.0f, 5000.0f, true, 0);
    Parameter skewed = makeContinuous("skewed", 0.0f, 100.0f, 25.0f, 0.5f);
    // The values users and programs set: the value a host is given for the cell they make is
    // the value itself, where toPlain gives a neighbour (54.999996 for 55).
    struct Case {
        const char* name;
        Parameter p;
        float plain;
    };
    const Case cases[] = {
        {"release 55", release, 55.0f},         {"release 60", release, 60.0f},
        {"release 10", release, 10.0f},         {"release 250", release, 250.0f},
        {"gain -3.5", threshold, -3.5f},        {"gain 0", threshold, 0.0f},
        {"frequency 6500", frequency, 6500.0f}, {"frequency 5000", frequency, 5000.0f},
        {"skewed 33.3", skewed, 33.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float cell = c.p.toNormalized(c.plain);
        // The comparison is exact on purpose: a host that shows or stores the value should see 55
        // and not a neighbouring float.
        EXPECT_EQ(c.p.plainForHost(cell), c.plain);
    }
    EXPECT_NE(release.toPlain(release.toNormalized(55.0f)), 55.0f)
        << "toPlain alone gives 55 back: the case above shows nothing";

    // Over every parameter's range: handed back, the value sets the same cell whenever
    // toPlain's value does, and it is never further from toPlain's than a display step shows.
    for (const Parameter& p : {release, threshold, frequency, skewed}) {
        for (int k = 0; k <= 1000; ++k) {
            // The grid position is first sent through a plain value, so the cell tested is one
            // that setting a value produces, not an arbitrary float.
            const float cell = p.toNormalized(p.toPlain(static_cast<float>(k) / 1000.0f));
            const float given = p.plainForHost(cell);
            // Where even toPlain's value does not lead back to the cell, nothing better is asked
            // of plainForHost.
            if (p.toNormalized(p.toPlain(cell)) == cell) {
                EXPECT_EQ(p.toNormalized(given), cell) << p.id << " at " << k;
            }
            // The allowance is a thousandth of the value, 0.055 at 55 and 14 at 14000. The added
            // 1e-6 keeps it above zero where the value itself is 0.
            EXPECT_NEAR(given, p.toPlain(cell), 1e-3f * std::fabs(p.toPlain(cell)) + 1e-6f)
                << p.id << " at " << k;
            // -0.0f equals 0.0f in a comparison, so the sign bit has to be looked at separately.
            EXPECT_FALSE(std::signbit(given) && given == 0.0f) << "a negative zero";
        }
    }
    // Steps are given as toPlain gives them.
    EXPECT_EQ(shape().plainForHost(0.5f), 1.0f);
    // The switch is not turned round here in spite of its bypass role: 0.75 is on and stays on.
    // The reflection belongs to hostPlain alone.
    EXPECT_EQ(power().plainForHost(0.75f), 1.0f);
}

} // namespace
