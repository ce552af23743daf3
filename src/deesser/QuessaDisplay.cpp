// Quessa: the display texts of the parameters, in the de-esser's working units.
#include "deesser/Quessa.h"
#include "framework/NumberText.h"

#include <cmath>
#include <cstdio>

namespace quessa {

namespace {

// printf-style formatting into a 32-byte buffer: at most 31 characters, with a decimal
// point in every locale.
template <typename... Args> std::string format(const char* pattern, Args... args) {
    char buffer[32];
    qvx::formatNumberText(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

} // namespace

bool Quessa::formatParameterValue(int32_t index, std::string& text, float plain) {
    if (index < 0 || index >= numParameters()) {
        return false;
    }
    const qvx::Parameter& p = parameters[index];
    const float cell = getParameterNormalized(index);

    // Switches and lists name what the processing reads from the cell, not the plain value.
    if (p.kind == qvx::ParamKind::Boolean) {
        text = choiceIndex(cell, 2) == 0 ? "Off" : "On";
        return true;
    }
    if (p.kind == qvx::ParamKind::Choice) {
        if (p.choices.empty()) {
            return false;
        }
        text = p.choices[choiceIndex(cell, static_cast<int32_t>(p.choices.size()))];
        return true;
    }

    switch (index) {
    case kOutput:
        text = format("%+.1f dB", static_cast<double>(plain));
        return true;
    case kFrequency:
        text = format("%.1f kHz", static_cast<double>(plain * 0.001f));
        return true;
    case kThreshold:
    case kRange:
        text = format("%.1f dB", static_cast<double>(plain));
        return true;
    case kRelease:
        text = format("%.0f ms", static_cast<double>(plain));
        return true;
    case kWidth:
        text = format("Q %.2f", static_cast<double>(plain));
        return true;
    case kCutOffset: {
        if (std::fabs(plain) < 0.05f) {
            text = "Follow"; // the cut band sits at the detection frequency
            return true;
        }
        const float detection = parameters[kFrequency].toPlain(getParameterNormalized(kFrequency));
        float cut = detection * std::exp2f(plain / 12.0f);
        const float limit = static_cast<float>(currentRate.load(std::memory_order_relaxed)) * 0.45f;
        if (limit < cut) {
            cut = limit;
        }
        text = format("%.1f kHz", static_cast<double>(cut * 0.001f));
        return true;
    }
    case kGainRed:
        text = plain < 0.05f ? std::string("0.0") : format("-%.1f", static_cast<double>(plain));
        return true;
    case kDetector:
        text = plain <= -59.95f ? std::string("-INF") : format("%.1f", static_cast<double>(plain));
        return true;
    default:
        return false;
    }
}

} // namespace quessa
