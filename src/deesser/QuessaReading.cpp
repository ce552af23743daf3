// Quessa: reading what users type into a host's parameter field, in the units the display
// texts show (QuessaDisplay.cpp), so that every text shown reads back as a value showing
// the same text. Two texts read as the value the user means rather than the one shown: a
// negative zero level ("-0.0 dB") is 0, and a cut frequency within 0.05 semitones of the
// detection frequency is Follow. Switches, lists and meters are left to the framework.
#include "deesser/Quessa.h"
#include "framework/NumberText.h"

#include <cmath>
#include <cstddef>

namespace quessa {

namespace {

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isLetter(char c) {
    const char l = lowerCase(c);
    return l >= 'a' && l <= 'z';
}

const char* skipSpaces(const char* at) {
    while (*at == ' ' || *at == '\t') {
        ++at;
    }
    return at;
}

// A typed text read from its start: a number, words in any letter case, spaces between
// them and around. Reads no byte past the text's NUL.
class TypedText {
public:
    explicit TypedText(const char* text) : at_(text) {}

    // Takes a number with a decimal point or comma, in any locale; NaN is none.
    bool number(double& value) {
        size_t used = 0;
        if (!qvx::parseNumberText(at_, value, used) || value != value) {
            return false;
        }
        at_ += used;
        return true;
    }
    // Takes `word` (written in lower case) when it comes next in any letter case and no
    // letter follows it.
    bool word(const char* word) {
        const char* at = skipSpaces(at_);
        size_t n = 0;
        for (; word[n] != '\0'; ++n) {
            if (lowerCase(at[n]) != word[n]) {
                return false;
            }
        }
        if (isLetter(at[n])) {
            return false;
        }
        at_ = at + n;
        return true;
    }
    // Whether nothing but spaces is left.
    bool finished() const { return *skipSpaces(at_) == '\0'; }

private:
    const char* at_;
};

// A level in dB: "+3.0 dB", "-30".
bool readLevel(TypedText& typed, double& value) {
    if (!typed.number(value)) {
        return false;
    }
    typed.word("db");
    return true;
}

// A frequency in Hz from "7.0 kHz", "7k", "7000 Hz" or a bare number: below 100 that is
// kilohertz, as every frequency the plug-in takes is above 100 Hz.
bool readFrequency(TypedText& typed, double& hz) {
    if (!typed.number(hz)) {
        return false;
    }
    if (typed.word("khz") || typed.word("k")) {
        hz *= 1000.0;
    } else if (!typed.word("hz") && hz < 100.0) {
        hz *= 1000.0;
    }
    return true;
}

// A time in ms: "55 ms", "55", "0.1 s".
bool readRelease(TypedText& typed, double& ms) {
    if (!typed.number(ms)) {
        return false;
    }
    if (!typed.word("ms") && typed.word("s")) {
        ms *= 1000.0;
    }
    return true;
}

// A width as its Q: "Q 2.50", "2.5".
bool readWidth(TypedText& typed, double& q) {
    typed.word("q");
    return typed.number(q);
}

// The cut offset in semitones: "Follow"; the cut frequency ("7.0 kHz", "7000 Hz"), taken
// from the detection frequency; or semitones ("3", "-3 st").
bool readCutOffset(TypedText& typed, float detection, double& semitones) {
    if (typed.word("follow")) {
        semitones = 0.0;
        return true;
    }
    double number = 0.0;
    if (!typed.number(number)) {
        return false;
    }
    double hertzPerUnit = 0.0; // 0: the number is semitones
    if (typed.word("khz") || typed.word("k")) {
        hertzPerUnit = 1000.0;
    } else if (typed.word("hz")) {
        hertzPerUnit = 1.0;
    } else {
        typed.word("st");
    }
    if (hertzPerUnit == 0.0) {
        semitones = number;
    } else {
        const double cut = number * hertzPerUnit;
        if (!(cut > 0.0)) {
            return false; // no cut frequency lies at or below 0 Hz
        }
        // In float: log2 of a double needs a newer glibc than the plug-in may. A ratio
        // beyond the range's 12 semitones is held at 4 octaves first, so it fits a float.
        const double ratio = cut / static_cast<double>(detection);
        semitones = 12.0f * std::log2(static_cast<float>(ratio < 16.0 ? ratio : 16.0));
    }
    // The display shows Follow within 0.05 semitones of the detection frequency.
    if (std::fabs(semitones) < 0.05) {
        semitones = 0.0;
    }
    return true;
}

} // namespace

qvx::TextReading Quessa::readParameterText(int32_t index, const char* text, float& plain) const {
    TypedText typed(text);
    double value = 0.0;
    bool read = false;
    switch (index) {
    case kOutput:
    case kThreshold:
    case kRange:
        read = readLevel(typed, value);
        break;
    case kFrequency:
        read = readFrequency(typed, value);
        break;
    case kRelease:
        read = readRelease(typed, value);
        break;
    case kWidth:
        read = readWidth(typed, value);
        break;
    case kCutOffset:
        read = readCutOffset(typed, getParameterPlain(kFrequency), value);
        break;
    default:
        return qvx::TextReading::Unread; // switches, lists and meters
    }
    if (!read || !typed.finished()) {
        return qvx::TextReading::NoValue;
    }
    // Within the range before it becomes a float; "-0.0" reads as 0, as the display shows
    // a level of 0 ("+0.0 dB", "0.0 dB").
    const qvx::Parameter& p = parameter(index);
    const double lower = p.minValue;
    const double upper = p.maxValue;
    value = value > upper ? upper : (value < lower ? lower : value);
    plain = value == 0.0 ? 0.0f : static_cast<float>(value);
    return qvx::TextReading::Value;
}

} // namespace quessa
