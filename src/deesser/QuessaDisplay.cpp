// Quessa: the display texts of the parameters, in the de-esser's working units.
#include "deesser/Quessa.h"
#include "framework/NumberText.h"

#include <cmath>
#include <cstdio>

namespace quessa {

namespace {

// Every text is formatted into 32 bytes (at most 31 characters, with a decimal point in every
// locale) and then copied within the caller's capacity.
constexpr size_t kTextBytes = 32;

struct Text {
    char* out;
    size_t capacity;

    void copy(const char* source) const {
        size_t n = 0;
        while (n + 1 < capacity && n + 1 < kTextBytes && source[n] != '\0') {
            out[n] = source[n];
            ++n;
        }
        out[n] = '\0';
    }
    template <typename... Args> void format(const char* pattern, Args... args) const {
        char buffer[kTextBytes];
        qvx::formatNumberText(buffer, sizeof buffer, pattern, args...);
        copy(buffer);
    }
};

} // namespace

bool Quessa::formatParameterValue(int32_t index, float plain, char* out, size_t capacity) {
    if (index < 0 || index >= numParameters() || out == nullptr || capacity == 0) {
        return false;
    }
    const Text text{out, capacity};
    const qvx::Parameter& p = parameter(index);
    const float cell = getParameterNormalized(index);

    // Switches and lists name what the processing reads from the cell, not the plain value.
    if (p.kind == qvx::ParamKind::Boolean) {
        text.copy(choiceIndex(cell, 2) == 0 ? "Off" : "On");
        return true;
    }
    if (p.kind == qvx::ParamKind::Choice) {
        if (p.numChoices < 1) {
            return false;
        }
        text.copy(p.choices[choiceIndex(cell, p.numChoices)]);
        return true;
    }

    switch (index) {
    case kOutput:
        text.format("%+.1f dB", static_cast<double>(plain));
        return true;
    case kFrequency:
        text.format("%.1f kHz", static_cast<double>(plain * 0.001f));
        return true;
    case kThreshold:
    case kRange:
        text.format("%.1f dB", static_cast<double>(plain));
        return true;
    case kRelease:
        text.format("%.0f ms", static_cast<double>(plain));
        return true;
    case kWidth:
        text.format("Q %.2f", static_cast<double>(plain));
        return true;
    case kCutOffset: {
        if (std::fabs(plain) < 0.05f) {
            text.copy("Follow"); // the cut band sits at the detection frequency
            return true;
        }
        const float detection = getParameterPlain(kFrequency);
        float cut = detection * std::exp2f(plain / 12.0f);
        const float limit = static_cast<float>(currentRate.load(std::memory_order_relaxed)) * 0.45f;
        if (limit < cut) {
            cut = limit;
        }
        text.format("%.1f kHz", static_cast<double>(cut * 0.001f));
        return true;
    }
    case kGainRed:
        if (plain < 0.05f) {
            text.copy("0.0");
        } else {
            text.format("-%.1f", static_cast<double>(plain));
        }
        return true;
    case kDetector:
        if (plain <= -59.95f) {
            text.copy("-INF");
        } else {
            text.format("%.1f", static_cast<double>(plain));
        }
        return true;
    default:
        return false;
    }
}

} // namespace quessa
