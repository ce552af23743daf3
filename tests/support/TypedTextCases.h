// What users type into a host's parameter field and what the de-esser makes of it, and the
// walk that shows a value, reads the shown text back and shows the value read: the tables
// the de-esser's own test and the VST 3 and CLAP edition tests share. Each test drives them
// through an edition of its own: a type with
//   void enter(const TextContext&)            the detection frequency set, at that rate
//   std::string show(int32_t index, float plain)
//   std::optional<float> read(int32_t index, const std::string& text)   plain, or refused
// in plain units, the bypass switch as the plug-in holds it (1 = on). The checks run in the
// C locale and in one whose decimal mark is a comma.
#pragma once

#include "deesser/Quessa.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace quessa::testing {

// What the cut offset's texts depend on: the detection frequency (Hz) and the rate.
struct TextContext {
    float frequency = 5000.0f;
    double rate = 44100.0;
};

inline bool operator==(const TextContext& a, const TextContext& b) {
    return a.frequency == b.frequency && a.rate == b.rate;
}

inline std::ostream& operator<<(std::ostream& os, const TextContext& c) {
    return os << "at " << c.frequency << " Hz detection, " << c.rate << " Hz rate";
}

// The detection frequencies and rates the walk runs at: the default, both ends of the
// range, and cut frequencies the rate limits (0.45 of the rate), at two rates.
inline const TextContext kTextContexts[] = {
    {5000.0f, 44100.0}, {3000.0f, 44100.0},  {14000.0f, 44100.0},
    {9930.0f, 48000.0}, {14000.0f, 48000.0}, {11000.0f, 22050.0},
};

// Semitones from the detection frequency f to the cut frequency fc.
inline float semitones(float fc, float f) {
    return 12.0f * std::log2(fc / f);
}

constexpr float kRefused = std::numeric_limits<float>::quiet_NaN();

// A text a user types and the plain value it gives (kRefused: no value).
struct TypedText {
    int32_t index;
    const char* text;
    float plain;
    TextContext context = {};
};

inline std::ostream& operator<<(std::ostream& os, const TypedText& t) {
    return os << "parameter " << t.index << " \"" << t.text << "\" " << t.context;
}

inline const std::vector<TypedText>& typedTexts() {
    static const std::vector<TypedText> texts = {
        // Levels in dB: the unit in any case, a decimal comma, spaces around; "-0.0" is 0.
        {kOutput, "+3.0 dB", 3.0f},
        {kOutput, "-6 db", -6.0f},
        {kOutput, " 1,5 DB ", 1.5f},
        {kOutput, "-0.0 dB", 0.0f},
        {kOutput, "+0.0 dB", 0.0f},
        {kOutput, "20 dB", 12.0f},
        {kOutput, "3 dBs", kRefused},
        {kOutput, "loud", kRefused},
        {kOutput, "", kRefused},
        {kOutput, "nan", kRefused},
        {kThreshold, "-30", -30.0f},
        {kThreshold, "-30 dB", -30.0f},
        {kThreshold, "-30,5 dB", -30.5f},
        {kThreshold, "-0.0 dB", 0.0f},
        {kThreshold, "5", 0.0f},
        {kRange, "6 dB", 6.0f},
        {kRange, "0.0 dB", 0.0f},
        // Frequency: kHz, k or Hz; a bare number below 100 is kilohertz.
        {kFrequency, "7.0 kHz", 7000.0f},
        {kFrequency, "7 khz", 7000.0f},
        {kFrequency, "7000 Hz", 7000.0f},
        {kFrequency, "7000", 7000.0f},
        {kFrequency, "8.5", 8500.0f},
        {kFrequency, "7k", 7000.0f},
        {kFrequency, "7,5 KHZ", 7500.0f},
        {kFrequency, "99", 14000.0f},
        {kFrequency, "100", 3000.0f},
        {kFrequency, "2 kHz", 3000.0f},
        {kFrequency, "7 Hz", 3000.0f},
        {kFrequency, "7 MHz", kRefused},
        {kFrequency, "7 kHz 2", kRefused},
        {kFrequency, "kHz", kRefused},
        // Release in ms (or s), width as a Q with or without its letter.
        {kRelease, "55 ms", 55.0f},
        {kRelease, "55", 55.0f},
        {kRelease, "120MS", 120.0f},
        {kRelease, "0.1 s", 100.0f},
        {kRelease, "1 min", kRefused},
        {kWidth, "Q 2.50", 2.5f},
        {kWidth, "Q 2.5", 2.5f},
        {kWidth, "2.5", 2.5f},
        {kWidth, "q2,5", 2.5f},
        {kWidth, "Q 10", 6.0f},
        {kWidth, "Q", kRefused},
        // Cut offset: Follow, a cut frequency taken from the detection frequency, or
        // semitones; within the range of 12 semitones either way.
        {kCutOffset, "Follow", 0.0f},
        {kCutOffset, "follow ", 0.0f},
        {kCutOffset, "FOLLOW", 0.0f},
        {kCutOffset, "7 kHz", semitones(7000.0f, 5000.0f)},
        {kCutOffset, "7000 Hz", semitones(7000.0f, 5000.0f)},
        {kCutOffset, "2.5 kHz", -12.0f},
        {kCutOffset, "10.0 kHz", 12.0f},
        {kCutOffset, "20 kHz", 12.0f},
        {kCutOffset, "5.0 kHz", 0.0f},
        {kCutOffset, "5.01 kHz", 0.0f},
        {kCutOffset, "3", 3.0f},
        {kCutOffset, "-3 st", -3.0f},
        {kCutOffset, "-0.0", 0.0f},
        {kCutOffset, "30", 12.0f},
        {kCutOffset, "Followed", kRefused},
        {kCutOffset, "0 kHz", kRefused},
        {kCutOffset, "-7 kHz", kRefused},
        {kCutOffset, "7 kHz", -12.0f, {14000.0f, 44100.0}},
        {kCutOffset, "19.8 kHz", semitones(19800.0f, 14000.0f), {14000.0f, 44100.0}},
        {kCutOffset, "14.0 kHz", 0.0f, {14000.0f, 48000.0}},
        // Switches and lists by their names, in their own case.
        {kShape, "Bell", 0.0f},
        {kShape, "Shelf", 1.0f},
        {kShape, "shelf", kRefused},
        {kListen, "Delta", 1.0f},
        {kListen, "Detector", 2.0f},
        {kPower, "On", 1.0f},
        {kPower, "Off", 0.0f},
    };
    return texts;
}

// A value shown, its text read back and the value read shown again: `again` is the text
// of the first show but where the reading reads it as another value on purpose (a negative
// zero level is 0, a cut frequency within 0.05 semitones of the detection frequency is
// Follow).
struct ShownValue {
    int32_t index;
    float plain;
    const char* shown;
    const char* again;
    TextContext context = {};
};

inline std::ostream& operator<<(std::ostream& os, const ShownValue& s) {
    return os << "parameter " << s.index << " at " << s.plain << " " << s.context;
}

inline const std::vector<ShownValue>& shownValues() {
    static const std::vector<ShownValue> values = {
        {kOutput, -12.0f, "-12.0 dB", "-12.0 dB"},
        {kOutput, 0.0f, "+0.0 dB", "+0.0 dB"},
        {kOutput, -0.04f, "-0.0 dB", "+0.0 dB"},
        {kOutput, 12.0f, "+12.0 dB", "+12.0 dB"},
        {kFrequency, 3000.0f, "3.0 kHz", "3.0 kHz"},
        {kFrequency, 5000.0f, "5.0 kHz", "5.0 kHz"},
        {kFrequency, 14000.0f, "14.0 kHz", "14.0 kHz"},
        {kThreshold, -60.0f, "-60.0 dB", "-60.0 dB"},
        {kThreshold, -0.04f, "-0.0 dB", "0.0 dB"},
        {kThreshold, 0.0f, "0.0 dB", "0.0 dB"},
        {kRange, 0.0f, "0.0 dB", "0.0 dB"},
        {kRange, 12.0f, "12.0 dB", "12.0 dB"},
        {kRelease, 10.0f, "10 ms", "10 ms"},
        {kRelease, 55.0f, "55 ms", "55 ms"},
        {kRelease, 250.0f, "250 ms", "250 ms"},
        {kWidth, 0.7f, "Q 0.70", "Q 0.70"},
        {kWidth, 1.0f, "Q 1.00", "Q 1.00"},
        {kWidth, 6.0f, "Q 6.00", "Q 6.00"},
        {kCutOffset, 0.0f, "Follow", "Follow"},
        {kCutOffset, 0.04f, "Follow", "Follow"},
        {kCutOffset, 0.1f, "5.0 kHz", "Follow"},
        {kCutOffset, -0.1f, "5.0 kHz", "Follow"},
        {kCutOffset, -12.0f, "2.5 kHz", "2.5 kHz"},
        {kCutOffset, 12.0f, "10.0 kHz", "10.0 kHz"},
        {kCutOffset, -12.0f, "1.5 kHz", "1.5 kHz", {3000.0f, 44100.0}},
        {kCutOffset, 12.0f, "19.8 kHz", "19.8 kHz", {14000.0f, 44100.0}},
        {kCutOffset, 6.5f, "19.8 kHz", "19.8 kHz", {14000.0f, 44100.0}},
        {kCutOffset, 12.0f, "21.6 kHz", "21.6 kHz", {14000.0f, 48000.0}},
        {kCutOffset, 12.0f, "19.9 kHz", "19.9 kHz", {9930.0f, 48000.0}},
        {kCutOffset, 0.5f, "9.9 kHz", "9.9 kHz", {11000.0f, 22050.0}},
        {kShape, 0.0f, "Bell", "Bell"},
        {kShape, 1.0f, "Shelf", "Shelf"},
        {kListen, 0.0f, "Output", "Output"},
        {kListen, 2.0f, "Detector", "Detector"},
        {kPower, 0.0f, "Off", "Off"},
        {kPower, 1.0f, "On", "On"},
    };
    return values;
}

// Whether two plain values read from texts are the same value, within what the host's
// normalized values keep of it.
inline bool samePlain(float want, float got) {
    return std::fabs(want - got) <= 1e-4f + 1e-5f * std::fabs(want);
}

// The parameters a host may write: the meters are read-only.
inline bool writable(int32_t index) {
    return quessaDescription().parameters[index].hostMayWrite(qvx::HostWrites::AllButMeters);
}

// Whether the walk's second text may differ from its first: where the reading takes a
// negative zero level as 0, and a cut frequency within 0.05 semitones of the detection
// frequency as Follow.
inline bool changedOnPurpose(int32_t index, const std::string& shown, const std::string& again,
                             float frequency) {
    if (shown == "-0.0 dB") {
        return again == (index == kOutput ? "+0.0 dB" : "0.0 dB");
    }
    if (index != kCutOffset || again != "Follow") {
        return false;
    }
    std::istringstream in(shown);
    in.imbue(std::locale::classic());
    double kilohertz = 0.0;
    std::string unit;
    return (in >> kilohertz >> unit) && unit == "kHz" &&
           std::fabs(semitones(static_cast<float>(kilohertz * 1000.0), frequency)) < 0.05f;
}

// What a walk found: texts shown, those that came back as shown, those the reading changed
// on purpose, and the others, one line each.
struct TextWalk {
    int texts = 0;
    int same = 0;
    int onPurpose = 0;
    std::vector<std::string> differences;
};

inline std::ostream& operator<<(std::ostream& os, const TextWalk& w) {
    os << w.same << " of " << w.texts << " texts came back as shown, " << w.onPurpose
       << " changed on purpose";
    for (const std::string& d : w.differences) {
        os << "\n  " << d;
    }
    return os;
}

// Every writable parameter at `points` positions evenly spread over its normalized range
// (both ends included): shown, the text read back, the value read shown again.
template <typename Edition>
void walkTexts(Edition& edition, const TextContext& context, int32_t points, TextWalk& walk) {
    edition.enter(context);
    for (int32_t index = 0; index < kNumParameters; ++index) {
        if (!writable(index)) {
            continue;
        }
        const qvx::Parameter& p = quessaDescription().parameters[index];
        for (int32_t k = 0; k < points; ++k) {
            const float plain =
                p.toPlain(static_cast<float>(k) / static_cast<float>(points > 1 ? points - 1 : 1));
            const std::string shown = edition.show(index, plain);
            const std::optional<float> read = edition.read(index, shown);
            const std::string again = read ? edition.show(index, *read) : "(refused)";
            ++walk.texts;
            if (again == shown) {
                ++walk.same;
            } else if (changedOnPurpose(index, shown, again, context.frequency)) {
                ++walk.onPurpose;
            } else {
                std::ostringstream line;
                line << p.name << " " << context << ": " << plain << " shows \"" << shown
                     << "\", read back shows \"" << again << "\"";
                walk.differences.push_back(line.str());
            }
        }
    }
}

// Every typed text of the table read by the edition.
template <typename Edition> void checkTypedTexts(Edition& edition) {
    for (const TypedText& t : typedTexts()) {
        edition.enter(t.context);
        const std::optional<float> read = edition.read(t.index, t.text);
        if (std::isnan(t.plain)) {
            EXPECT_FALSE(read.has_value()) << t << " reads as " << read.value_or(0.0f);
        } else if (!read) {
            ADD_FAILURE() << t << " is refused";
        } else {
            EXPECT_PRED2(samePlain, t.plain, *read) << t;
            if (t.plain == 0.0f) {
                EXPECT_FALSE(std::signbit(*read)) << t << " reads as a negative zero";
            }
        }
    }
}

// Every value of the table shown, read back and shown again.
template <typename Edition> void checkShownValues(Edition& edition) {
    for (const ShownValue& s : shownValues()) {
        edition.enter(s.context);
        const std::string shown = edition.show(s.index, s.plain);
        EXPECT_EQ(s.shown, shown) << s;
        const std::optional<float> read = edition.read(s.index, shown);
        EXPECT_EQ(s.again, read ? edition.show(s.index, *read) : "(refused)") << s;
    }
}

// The walk at every context of kTextContexts.
template <typename Edition> TextWalk walkEveryContext(Edition& edition, int32_t points) {
    TextWalk walk;
    for (const TextContext& context : kTextContexts) {
        walkTexts(edition, context, points, walk);
    }
    return walk;
}

// Runs `check` in the C locale, then in one whose decimal mark is a comma.
template <typename Check> void inBothLocales(Check check) {
    {
        SCOPED_TRACE("C locale");
        check();
    }
    const qvx::testing::CommaLocale comma;
    ASSERT_TRUE(comma.active());
    SCOPED_TRACE(qvx::testing::CommaLocale::kName);
    check();
}

// The walk at every context, in both locales: every text comes back as shown but those the
// reading changes on purpose. Prints what each walk found under `name`; answers how many
// texts both walks changed on purpose.
template <typename Edition>
int checkEveryShownText(Edition& edition, const char* name, int32_t points) {
    int onPurpose = 0;
    inBothLocales([&] {
        const TextWalk walk = walkEveryContext(edition, points);
        std::cout << name << " walk: " << walk << "\n";
        EXPECT_EQ(walk.texts, walk.same + walk.onPurpose) << walk;
        onPurpose += walk.onPurpose;
    });
    return onPurpose;
}

} // namespace quessa::testing
