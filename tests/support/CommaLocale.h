// Runs a test in a locale whose decimal mark is a comma, the way GTK and Qt
// hosts run plug-ins with the user's settings, and puts the test program's
// locale back afterwards. scripts/bootstrap.sh generates de_DE.UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace qvx::testing {

class CommaLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    CommaLocale() {
        const char* before = std::setlocale(LC_ALL, nullptr);
        saved_ = before != nullptr ? before : "C";
        active_ = std::setlocale(LC_ALL, kName) != nullptr;
    }
    ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Whether the locale is set; the C library then writes "1,5" for 1.5.
    ::testing::AssertionResult active() const {
        if (!active_) {
            return ::testing::AssertionFailure()
                   << kName << " is not available (scripts/bootstrap.sh generates it)";
        }
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        if (std::string(text) != "1,5") {
            return ::testing::AssertionFailure() << kName << " writes 1.5 as " << text;
        }
        return ::testing::AssertionSuccess();
    }

    // The locale's numeric category as it stands now: the plug-in must leave it alone.
    static std::string numericNow() {
        const char* now = std::setlocale(LC_NUMERIC, nullptr);
        return now != nullptr ? now : "";
    }

private:
    std::string saved_;
    bool active_ = false;
};

} // namespace qvx::testing
