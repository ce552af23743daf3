// The parameter registry, value cells, display text, host automation and
// program switching of the Plugin base class.
#include "RecordingPlugin.h"
#include "framework/Plugin.h"
#include "support/RecordingHostLink.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvx::testing::displayText;
using qvx_test::makeBoolean;
using qvx_test::makeContinuous;
using qvx_test::makeInteger;
using qvx_test::RecordingPlugin;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Three parameters: gain -12..12 dB (default 0), shape Bell/Shelf (default
// Shelf), count 0..10 (default 3).
constexpr const char* kShapes[] = {"Bell", "Shelf"};

class Registry : public ::testing::Test {
protected:
    // addPrograms() runs before the plug-in is constructed, because the plug-in is built from
    // description.get(). It is virtual so that a derived fixture can add programs at exactly this
    // point without repeating the parameters.
    void SetUp() override {
        indices.push_back(description.add(makeContinuous("gain", -12.0f, 12.0f, 0.0f)));
        indices.push_back(description.add(qvx::makeChoiceParameter("shape", "Shape", kShapes, 1)));
        indices.push_back(description.add(makeInteger("count", 0.0f, 10.0f, 3.0f)));
        addPrograms();
        owned = std::make_unique<RecordingPlugin>(description.get());
    }
    virtual void addPrograms() {}

    // Reads the cells in index order through the public getter, so one comparison covers every
    // parameter. The defaults give 0.5 for gain (0 is halfway from -12 to 12), 1.0 for shape
    // (index 1 of 0..1) and 0.3 for count (3 of 10).
    std::vector<float> cells() const {
        std::vector<float> values;
        for (int32_t i = 0; i < plugin().numParameters(); ++i) {
            values.push_back(plugin().getParameterNormalized(i));
        }
        return values;
    }
    RecordingPlugin& plugin() const { return *owned; }

    // Declared before owned, so it is destroyed after the plug-in that was built from it.
    qvx_test::TestDescription description;
    std::unique_ptr<RecordingPlugin> owned;
    std::vector<int32_t> indices;
};

// Filling the cells with defaults is not reported as a change, so tests can count change records
// from zero right after SetUp().
TEST_F(Registry, RegistrationOrderGivesIndicesAndCellsStartAtDefaults) {
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(plugin().numParameters(), 3);
    EXPECT_EQ(cells(), (std::vector<float>{0.5f, 1.0f, 0.3f}));
    EXPECT_TRUE(plugin().changes.empty());
}

// Index 3 is the first one past the end. Zero is also a valid cell value, so a caller cannot
// recognise a bad index from the result.
TEST_F(Registry, GetterAnswersZeroOutsideTheRange) {
    EXPECT_EQ(plugin().getParameterNormalized(-1), 0.0f);
    EXPECT_EQ(plugin().getParameterNormalized(3), 0.0f);
    EXPECT_EQ(plugin().getParameterNormalized(std::numeric_limits<int32_t>::min()), 0.0f);
}

// The stored cell and the reported value are separate expectations because stepped parameters
// round only the report: count at 0.46 maps to 4.6 and reports 5, while the cell stays at 0.46.
struct WriteCase {
    const char* what;
    bool plain; // setParameterPlain instead of setParameterNormalized
    int32_t index;
    float value;
    float storedCell;
    float reportedPlain;
};

class CellWrite : public Registry, public ::testing::WithParamInterface<WriteCase> {};

// Both setters must clamp, store and report exactly once. A plain parameter write requests no
// reset, unlike setProgram(). The float comparisons are exact, so a changed formula that rounds
// differently fails here.
TEST_P(CellWrite, StoresClampedValueAndReportsItsPlainValue) {
    const WriteCase& c = GetParam();
    if (c.plain) {
        plugin().setParameterPlain(c.index, c.value);
    } else {
        plugin().setParameterNormalized(c.index, c.value);
    }
    EXPECT_EQ(plugin().getParameterNormalized(c.index), c.storedCell);
    ASSERT_EQ(plugin().changes.size(), 1u);
    EXPECT_EQ(plugin().changes[0].index, c.index);
    EXPECT_EQ(plugin().changes[0].plain, c.reportedPlain);
    EXPECT_FALSE(plugin().resetsAtNextBlock());
}

// A plain 6 dB becomes (6 + 12) / 24 = 0.75, and 24 dB is clamped to 12 dB and stored as 1. NaN
// compares false with every bound, so simple range checks can let it through; these cases fix its
// result at the lower bound for both setters.
INSTANTIATE_TEST_SUITE_P(
    NormalizedAndPlain, CellWrite,
    ::testing::Values(
        WriteCase{"normalized in range", false, 0, 0.75f, 0.75f, 6.0f},
        WriteCase{"normalized above 1", false, 0, 1.7f, 1.0f, 12.0f},
        WriteCase{"normalized below 0", false, 0, -0.3f, 0.0f, -12.0f},
        WriteCase{"normalized infinity", false, 0, std::numeric_limits<float>::infinity(), 1.0f,
                  12.0f},
        WriteCase{"normalized NaN stores the lower bound", false, 0, kNaN, 0.0f, -12.0f},
        WriteCase{"choice keeps the cell, reports the index", false, 1, 0.3f, 0.3f, 0.0f},
        WriteCase{"integer keeps the cell, reports the rounded value", false, 2, 0.46f, 0.46f,
                  5.0f},
        WriteCase{"plain in range", true, 0, 6.0f, 0.75f, 6.0f},
        WriteCase{"plain above range", true, 0, 24.0f, 1.0f, 12.0f},
        WriteCase{"plain below range", true, 0, -100.0f, 0.0f, -12.0f},
        WriteCase{"plain NaN stores the lower bound", true, 0, kNaN, 0.0f, -12.0f},
        WriteCase{"plain choice index", true, 1, 0.0f, 0.0f, 0.0f},
        WriteCase{"plain integer", true, 2, 7.0f, 0.7f, 7.0f}),
    [](const ::testing::TestParamInfo<WriteCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and each must be
        // unique, so two descriptions must not differ in punctuation alone. The cast is needed
        // because isalnum() is undefined for negative char values.
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

// The values 0.9 and 9 differ from every default once converted, so a write that reached any cell
// would show up in the comparison.
TEST_F(Registry, SettersIgnoreIndicesOutsideTheRange) {
    for (int32_t index : {-1, 3, std::numeric_limits<int32_t>::max()}) {
        plugin().setParameterNormalized(index, 0.9f);
        plugin().setParameterPlain(index, 9.0f);
    }
    EXPECT_EQ(cells(), (std::vector<float>{0.5f, 1.0f, 0.3f}));
    EXPECT_TRUE(plugin().changes.empty());
}

// Setting formattedIndex to 2 makes the plug-in supply text for count and decline the others. The
// recorded requests show that the hook is asked in all three cases and receives plain values: gain
// at 0.25 arrives as -12 + 0.25 * 24 = -6.
TEST_F(Registry, DisplayOffersThePlainValueToThePluginFirst) {
    plugin().setParameterNormalized(0, 0.25f);
    plugin().formattedIndex = 2;
    EXPECT_EQ(displayText(plugin(), 0), "-6.00"); // declined: default text
    EXPECT_EQ(displayText(plugin(), 1), "Shelf");
    EXPECT_EQ(displayText(plugin(), 2), "custom 3");
    EXPECT_EQ(plugin().formatRequests, (std::vector<float>{-6.0f, 1.0f, 3.0f}));
}

// The buffer is filled beforehand to show that a declining hook writes nothing, not even a
// terminator. The display text then falls back to the default "On".
TEST(PluginBase, FormatHookDeclinesAndLeavesTheTextAlone) {
    qvx_test::TestDescription description;
    description.add(makeBoolean("power", true));
    qvx_test::BarePlugin plugin(description.get());
    char text[16] = "untouched";
    EXPECT_FALSE(plugin.formatParameterValue(0, 1.0f, text, sizeof text));
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(displayText(plugin, 0), "On");
}

// With no parameters or programs described, currentProgram() is still 0 while programName(0) is
// null, so a current index does not prove that a program exists.
TEST(PluginBase, StartsWithTheBaseValues) {
    qvx_test::TestDescription description;
    RecordingPlugin plugin(description.get());
    EXPECT_EQ(plugin.linkedHost(), nullptr);
    EXPECT_FALSE(plugin.description().isSynth);
    EXPECT_EQ(plugin.description().numInputs, 2);
    EXPECT_EQ(plugin.description().numOutputs, 2);
    EXPECT_FALSE(plugin.description().receivesMidi);
    EXPECT_FALSE(plugin.description().sendsMidi);
    EXPECT_EQ(plugin.numParameters(), 0);
    EXPECT_EQ(plugin.numPrograms(), 0);
    EXPECT_EQ(plugin.programName(0), nullptr);
    EXPECT_EQ(plugin.currentProgram(), 0);
    EXPECT_EQ(plugin.sampleRate(), 44100.0);
    EXPECT_EQ(plugin.maxBlockSize(), 128);
    EXPECT_FALSE(plugin.isPrepared());
    EXPECT_FALSE(plugin.resetsAtNextBlock());
}

// ---- Host automation ----------------------------------------------------------

TEST_F(Registry, AutomateSendsTheCellValueOnlyWhenLinkedToAHost) {
    // automateHost() takes only an index, so the cell is first moved from its default 0.3 to 0.8;
    // the reported value can then be traced to the cell.
    qvx::testing::RecordingHostLink host;
    plugin().setParameterNormalized(2, 0.8f);

    plugin().automateHost(2); // no link
    EXPECT_TRUE(host.requests.empty());

    plugin().linkHost(&host);
    plugin().automateHost(2);
    // Exactly one report also shows that the earlier call without a link was dropped, not kept
    // until a host was linked.
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].index, 2);
    EXPECT_EQ(host.reports[0].value, 0.8f);
    EXPECT_EQ(plugin().getParameterNormalized(2), 0.8f);
}

// ---- Programs -----------------------------------------------------------------

class Programs : public Registry {
protected:
    void addPrograms() override {
        // Plain values; the last value of "Full" has no parameter.
        description.addProgram("Full", {12.0f, 0.0f, 10.0f, 99.0f});
        // One value for three parameters, so only gain is covered; -6 dB is (-6 + 12) / 24 = 0.25
        // normalized.
        description.addProgram("Short", {-6.0f});
    }
};

// currentProgram() answers 0 from the start although "Full" has not been applied: its values would
// have made the cells 1, 0, 1.
TEST_F(Programs, ConstructionAppliesNoProgram) {
    EXPECT_EQ(plugin().numPrograms(), 2);
    EXPECT_STREQ(plugin().programName(0), "Full");
    EXPECT_STREQ(plugin().programName(1), "Short");
    EXPECT_EQ(plugin().programName(2), nullptr);
    EXPECT_EQ(plugin().currentProgram(), 0);
    EXPECT_EQ(cells(), (std::vector<float>{0.5f, 1.0f, 0.3f}));
    EXPECT_FALSE(plugin().resetsAtNextBlock());
}

TEST_F(Programs, ProgramWithExtraValuesSetsEveryParameterAndIgnoresTheRest) {
    // Program 0 is already current, yet selecting it must still apply its values, report the
    // changes in index order and request a reset.
    plugin().setProgram(0);
    EXPECT_EQ(plugin().currentProgram(), 0);
    EXPECT_EQ(cells(), (std::vector<float>{1.0f, 0.0f, 1.0f}));
    ASSERT_EQ(plugin().changes.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plugin().changes[static_cast<size_t>(i)].index, i);
    }
    EXPECT_EQ(plugin().changes[0].plain, 12.0f);
    EXPECT_EQ(plugin().changes[1].plain, 0.0f);
    EXPECT_EQ(plugin().changes[2].plain, 10.0f);
    EXPECT_TRUE(plugin().resetsAtNextBlock());
}

TEST_F(Programs, ShortProgramLeavesTheRemainingParametersAlone) {
    // Both values lie away from the defaults, so a program that reset uncovered parameters would
    // be noticed. The records are cleared afterwards so that only the program's own change is
    // counted.
    plugin().setParameterNormalized(1, 0.2f);
    plugin().setParameterNormalized(2, 0.9f);
    plugin().clearRecords();
    plugin().setProgram(1);
    EXPECT_EQ(plugin().currentProgram(), 1);
    EXPECT_EQ(cells(), (std::vector<float>{0.25f, 0.2f, 0.9f}));
    ASSERT_EQ(plugin().changes.size(), 1u);
    EXPECT_EQ(plugin().changes[0].index, 0);
    EXPECT_EQ(plugin().changes[0].plain, -6.0f);
    EXPECT_TRUE(plugin().resetsAtNextBlock());
}

TEST_F(Programs, IndexOutsideTheListChangesNothing) {
    // Starting from program 1 exposes a bad index that falls back to 0. The reset this call
    // requests must be gone before the loop, otherwise the final check could not tell whether a
    // rejected index had requested one.
    plugin().setProgram(1);
    ASSERT_TRUE(plugin().resetsAtNextBlock());
    plugin().clearRecords();
    const std::vector<float> before = cells();
    for (int32_t index : {-1, 2, std::numeric_limits<int32_t>::min()}) {
        plugin().setProgram(index);
        EXPECT_EQ(plugin().currentProgram(), 1) << index;
    }
    EXPECT_EQ(cells(), before);
    EXPECT_TRUE(plugin().changes.empty());
    EXPECT_FALSE(plugin().resetsAtNextBlock());
}

// With an empty list even index 0 is out of range, so the call must not request a reset although
// currentProgram() already equals 0.
TEST_F(Registry, WithoutProgramsSetProgramChangesNothing) {
    plugin().setProgram(0);
    EXPECT_EQ(plugin().numPrograms(), 0);
    EXPECT_EQ(plugin().currentProgram(), 0);
    EXPECT_EQ(cells(), (std::vector<float>{0.5f, 1.0f, 0.3f}));
    EXPECT_TRUE(plugin().changes.empty());
    EXPECT_FALSE(plugin().resetsAtNextBlock());
}

} // namespace
