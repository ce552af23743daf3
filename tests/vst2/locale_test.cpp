// The de-esser's texts in a host that runs with a comma-decimal locale: display
// texts keep their decimal point, typed values are read with a point or a comma,
// and the plug-in never touches the host's locale.
#include "HostFixture.h"

#include "support/CommaLocale.h"

#include <string>

namespace qvx::testing {
namespace {

enum : int32_t { kOutput = 0, kFrequency = 1, kThreshold = 2, kWidth = 7, kCutOffset = 8 };

class QuessaInCommaLocale : public HostFixture {
protected:
    QuessaInCommaLocale() : HostFixture(QUESSA_LIBRARY_PATH) {}

    std::string display(vst2::AEffect* effect, int32_t index) {
        char text[64] = {};
        host.dispatch(effect, vst2::effGetParamDisplay, index, 0, text);
        return text;
    }

    intptr_t type(vst2::AEffect* effect, int32_t index, const char* text) {
        return host.dispatch(effect, vst2::effString2Parameter, index, 0, const_cast<char*>(text));
    }

    CommaLocale locale;
};

TEST_F(QuessaInCommaLocale, DisplayTextsKeepTheirDecimalPoint) {
    ASSERT_TRUE(locale.active());
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(display(effect, kThreshold), "-24.0 dB");
    EXPECT_EQ(display(effect, kOutput), "+0.0 dB");
    EXPECT_EQ(display(effect, kFrequency), "5.0 kHz");
    EXPECT_EQ(display(effect, kWidth), "Q 1.00");
    EXPECT_EQ(locale.numericNow(), CommaLocale::kName);
}

// Each typed text must set the value it names and answer success; before, "-30.5"
// stopped at the point and set -30.0 while answering success.
TEST_F(QuessaInCommaLocale, TypedValuesReadAPointOrAComma) {
    ASSERT_TRUE(locale.active());
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    const struct {
        int32_t index;
        const char* typed;
        const char* shown;
    } cases[] = {
        {kThreshold, "-30.5", "-30.5 dB"}, {kThreshold, "-30,5", "-30.5 dB"},
        {kWidth, "1.5", "Q 1.50"},         {kWidth, "1,5", "Q 1.50"},
        {kOutput, "3.5", "+3.5 dB"},       {kOutput, "-2,25 dB", "-2.2 dB"},
        {kCutOffset, "0.02", "Follow"},    {kFrequency, "7e3", "7.0 kHz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(type(effect, c.index, c.typed), 1);
        EXPECT_EQ(display(effect, c.index), c.shown);
    }
    EXPECT_EQ(type(effect, kThreshold, "dB"), 0);
    EXPECT_EQ(locale.numericNow(), CommaLocale::kName);
}

} // namespace
} // namespace qvx::testing
