// Normalized <-> plain mappings and the framework's default display text.
#include "framework/Parameter.h"

#include "framework/NumberText.h"
#include "framework/UnitClamp.h"

#include <cmath>
#include <cstdio>
#include <utility>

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
        const auto count = static_cast<long>(choices.size());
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
        const size_t count = choices.size();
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

std::string Parameter::defaultText(float plain) const {
    char text[64] = {};
    switch (kind) {
    case ParamKind::Integer:
        formatNumberText(text, sizeof text, "%d", static_cast<int>(std::lroundf(plain)));
        break;
    case ParamKind::Choice: {
        if (choices.empty()) {
            return std::string();
        }
        const auto last = static_cast<long>(choices.size()) - 1;
        long index = std::lroundf(plain);
        if (index > last) {
            index = last;
        }
        if (index < 0) {
            index = 0;
        }
        return choices[static_cast<size_t>(index)];
    }
    case ParamKind::Boolean:
        return plain >= 0.5f ? "On" : "Off";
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
                return std::string(text + 1);
            }
        }
        break;
    }
    }
    return std::string(text);
}

Parameter makeChoiceParameter(std::string id, std::string name, std::vector<std::string> choices,
                              int32_t defaultIndex) {
    Parameter p;
    p.kind = ParamKind::Choice;
    p.id = std::move(id);
    p.name = std::move(name);
    p.choices = std::move(choices);
    p.minValue = 0.0f;
    p.maxValue = p.choices.empty() ? 0.0f : static_cast<float>(p.choices.size() - 1);
    p.defaultValue = static_cast<float>(defaultIndex);
    return p;
}

Parameter makeContinuousParameter(std::string id, std::string name, std::string unit,
                                  float minValue, float maxValue, float defaultValue,
                                  bool logarithmic, int32_t precision) {
    Parameter p;
    p.kind = ParamKind::Continuous;
    p.id = std::move(id);
    p.name = std::move(name);
    p.unit = std::move(unit);
    p.minValue = minValue;
    p.maxValue = maxValue;
    p.defaultValue = defaultValue;
    p.logarithmic = logarithmic;
    p.precision = precision;
    return p;
}

} // namespace qvx
