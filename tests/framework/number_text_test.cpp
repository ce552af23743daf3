// Numbers in texts, in the C locale and in a comma-decimal locale alike.
#include "framework/NumberText.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace qvx::testing {
namespace {

std::string formatted(const char* pattern, double value) {
    char text[32];
    formatNumberText(text, sizeof text, pattern, value);
    return text;
}

// Written and read the same way whatever the locale.
void checkNumbers() {
    EXPECT_EQ(formatted("%.1f dB", -24.0), "-24.0 dB");
    EXPECT_EQ(formatted("Q %.2f", 1.0), "Q 1.00");
    EXPECT_EQ(formatted("%+.1f", 1234.56), "+1234.6");
    // A comma that is no decimal mark stays.
    char text[32];
    formatNumberText(text, sizeof text, "%.1f, %d %s", 2.5, 3, "a,b");
    EXPECT_STREQ(text, "2.5, 3 a,b");
    // Cut to the buffer, always terminated.
    formatNumberText(text, 6, "%.3f", 123.25);
    EXPECT_STREQ(text, "123.2");

    // `used`: the characters of the text the number took, leading spaces included.
    const struct {
        const char* text;
        bool read;
        double value;
        size_t used;
    } cases[] = {
        {"-30.5", true, -30.5, 5}, {"-30,5", true, -30.5, 5}, {"1,5 dB", true, 1.5, 3},
        {"  2", true, 2.0, 3},     {"1e3", true, 1000.0, 3},  {"1.000,5", true, 1.0, 5},
        {"7.0kHz", true, 7.0, 3},  {"7,", true, 7.0, 2},      {"2.5e", true, 2.5, 3},
        {"dB", false, 0.0, 0},     {"", false, 0.0, 0},       {",", false, 0.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -99.0;
        EXPECT_EQ(parseNumberText(c.text, value), c.read);
        EXPECT_EQ(value, c.read ? c.value : -99.0);
        value = -99.0;
        size_t used = 99;
        EXPECT_EQ(parseNumberText(c.text, value, used), c.read);
        EXPECT_EQ(value, c.read ? c.value : -99.0);
        EXPECT_EQ(used, c.read ? c.used : 99u);
    }
    double value = 0.0;
    EXPECT_TRUE(parseNumberText(std::string(kMaxNumberTextChars, '7').c_str(), value));
    EXPECT_FALSE(parseNumberText(std::string(kMaxNumberTextChars + 1, '7').c_str(), value));
}

TEST(NumberText, CLocale) {
    checkNumbers();
}

TEST(NumberText, CommaLocaleLeftAsItWas) {
    CommaLocale locale;
    ASSERT_TRUE(locale.active());
    checkNumbers();
    EXPECT_EQ(CommaLocale::numericNow(), CommaLocale::kName);
}

} // namespace
} // namespace qvx::testing
