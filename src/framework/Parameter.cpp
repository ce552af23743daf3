// Normalized <-> plain mappings and the framework's texts of a value: the default display
// text and the reading of a typed-in text.
#include "framework/Parameter.h"

#include "framework/NumberText.h"
#include "framework/UnitClamp.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qvx {

namespace {

// Rounds to the nearest whole number, halves away from zero, keeping a float.
float roundHalfAway(float value) {
    return std::round(value);
}

// Clamps to [lower, upper]: upper bound first, then lower bound, by plain
// comparisons. A NaN passes through unchanged; callers that must end in range
// use clampUnit instead.
float clampPlain(float value, float lower, float upper) {
    if (value > upper) {
        value = upper;
    }
    if (value < lower) {
        value = lower;
    }
    return value;
}

bool usesLogMapping(const Parameter& p) {
    return p.logarithmic && p.minValue > 0.0f && p.maxValue > 0.0f;
}

} // namespace

float Parameter::toPlain(float normalized) const {
    const float n = clampPlain(normalized, 0.0f, 1.0f);
    switch (kind) {
    case ParamKind::Integer:
        return roundHalfAway(std::fmaf(n, maxValue - minValue, minValue));
    case ParamKind::Choice: {
        const auto count = static_cast<long>(numChoices);
        if (count < 2) {
            return 0.0f;
        }
        long index = std::lroundf(n * static_cast<float>(count - 1));
        if (index > count - 1) {
            index = count - 1;
        }
        if (index < 0) {
            index = 0;
        }
        return static_cast<float>(index);
    }
    case ParamKind::Boolean:
        return n >= 0.5f ? 1.0f : 0.0f;
    case ParamKind::Continuous:
        break;
    }
    if (usesLogMapping(*this)) {
        return minValue * std::pow(maxValue / minValue, n);
    }
    if (skew == 1.0f) {
        return std::fmaf(n, maxValue - minValue, minValue);
    }
    return std::fmaf(maxValue - minValue, std::pow(n, 1.0f / skew), minValue);
}

float Parameter::toNormalized(float plain) const {
    switch (kind) {
    case ParamKind::Choice: {
        const auto count = static_cast<size_t>(numChoices > 0 ? numChoices : 0);
        if (count < 2) {
            return 0.0f;
        }
        return clampUnit(plain / static_cast<float>(count - 1));
    }
    case ParamKind::Boolean:
        return plain >= 0.5f ? 1.0f : 0.0f;
    case ParamKind::Continuous:
    case ParamKind::Integer:
        break;
    }
    if (maxValue == minValue) {
        return 0.0f;
    }
    // Clamp between the smaller and the larger bound, so that a range given
    // upside down (minValue > maxValue) still clamps correctly.
    const float lower = minValue < maxValue ? minValue : maxValue;
    const float upper = minValue < maxValue ? maxValue : minValue;
    const float x = clampPlain(plain, lower, upper);
    if (kind == ParamKind::Continuous && usesLogMapping(*this)) {
        return clampUnit(std::log(x / minValue) / std::log(maxValue / minValue));
    }
    float t = (x - minValue) / (maxValue - minValue);
    if (kind == ParamKind::Continuous && skew != 1.0f) {
        t = std::pow(t, skew);
    }
    return clampUnit(t);
}

float Parameter::plainForHost(float normalized) const {
    const float cell = clampUnit(normalized);
    const float plain = toPlain(cell);
    // Steps are whole numbers already.
    if (kind != ParamKind::Continuous) {
        return plain;
    }
    // The value rounded to ever more decimals: the first that maps to the same cell. A cell
    // no such value maps to keeps toPlain's value.
    double scale = 1.0;
    for (int decimals = 0; decimals <= 7; ++decimals, scale *= 10.0) {
        const auto rounded = static_cast<float>(std::round(plain * scale) / scale + 0.0);
        if (toNormalized(rounded) == cell) {
            return rounded + 0.0f; // never a negative zero
        }
    }
    return plain;
}

namespace {

// Copies at most capacity - 1 characters of source and terminates the copy.
void copyText(char* text, size_t capacity, const char* source) {
    size_t n = 0;
    while (n + 1 < capacity && source[n] != '\0') {
        text[n] = source[n];
        ++n;
    }
    text[n] = '\0';
}

} // namespace

bool terminatedWithin(const char* text, size_t maxChars) {
    for (size_t i = 0; i <= maxChars; ++i) {
        if (text[i] == '\0') {
            return true;
        }
    }
    return false;
}

void Parameter::defaultText(float plain, char* out, size_t capacity) const {
    if (capacity == 0) {
        return;
    }
    // Formatted in full first, then cut to the caller's bound, so the negative-zero rule
    // below sees the same text whatever the bound.
    char text[64] = {};
    switch (kind) {
    case ParamKind::Integer:
        formatNumberText(text, sizeof text, "%d", static_cast<int>(std::lroundf(plain)));
        break;
    case ParamKind::Choice: {
        if (numChoices < 1 || choices == nullptr) {
            out[0] = '\0';
            return;
        }
        const long last = static_cast<long>(numChoices) - 1;
        long index = std::lroundf(plain);
        if (index > last) {
            index = last;
        }
        if (index < 0) {
            index = 0;
        }
        copyText(out, capacity, choices[index]);
        return;
    }
    case ParamKind::Boolean:
        copyText(out, capacity, plain >= 0.5f ? "On" : "Off");
        return;
    case ParamKind::Continuous: {
        formatNumberText(text, sizeof text, "%.*f", static_cast<int>(precision),
                         static_cast<double>(plain));
        // A small negative value rounds to "-0", "-0.0", ...: drop the sign so
        // the display never shows a negative zero.
        if (text[0] == '-') {
            bool onlyZeros = true;
            for (const char* c = text + 1; *c != '\0'; ++c) {
                if (*c != '0' && *c != '.') {
                    onlyZeros = false;
                    break;
                }
            }
            if (onlyZeros) {
                copyText(out, capacity, text + 1);
                return;
            }
        }
        break;
    }
    }
    copyText(out, capacity, text);
}

static_assert(kMaxParameterTextChars <= kMaxNumberTextChars,
              "every parameter text can be read as a number");

bool Parameter::fromText(const char* text, float& plain) const {
    if (text == nullptr || !terminatedWithin(text, kMaxParameterTextChars)) {
        return false;
    }
    if (kind == ParamKind::Choice) {
        for (int32_t k = 0; k < numChoices && choices != nullptr; ++k) {
            if (std::strcmp(choices[k], text) == 0) {
                plain = static_cast<float>(k);
                return true;
            }
        }
        return false;
    }
    double number = 0.0;
    // "nan" is no value a parameter can take; a number beyond the float range
    // ends at the parameter's bound like any other out-of-range number.
    if (!parseNumberText(text, number) || number != number) {
        return false;
    }
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    const double limited =
        number > kFloatMax ? kFloatMax : (number < -kFloatMax ? -kFloatMax : number);
    plain = static_cast<float>(limited);
    return true;
}

bool Parameter::fromTypedText(const char* text, float& plain) const {
    if (text != nullptr && stepped() && kind != ParamKind::Choice &&
        terminatedWithin(text, kMaxParameterTextChars)) {
        const float lower = std::trunc(minValue < maxValue ? minValue : maxValue);
        const float upper = minValue < maxValue ? maxValue : minValue;
        // The first steps only: switches have two, integers few.
        for (int32_t k = 0; k < 256 && lower + static_cast<float>(k) <= upper; ++k) {
            char shown[64];
            defaultText(lower + static_cast<float>(k), shown, sizeof shown);
            if (std::strcmp(shown, text) == 0) {
                plain = lower + static_cast<float>(k);
                return true;
            }
        }
    }
    return fromText(text, plain);
}

int32_t Parameter::stepCount() const {
    switch (kind) {
    case ParamKind::Continuous:
        return 0;
    case ParamKind::Integer:
        return static_cast<int32_t>(maxValue - minValue);
    case ParamKind::Boolean:
        return 1;
    case ParamKind::Choice:
        return numChoices > 0 ? numChoices - 1 : 0;
    }
    return 0;
}

double Parameter::limitPlain(double plain) const {
    if (stepped()) {
        plain = std::trunc(plain);
    }
    const double lower = minValue < maxValue ? minValue : maxValue;
    const double upper = minValue < maxValue ? maxValue : minValue;
    return plain > upper ? upper : (plain < lower ? lower : plain);
}

} // namespace qvx
