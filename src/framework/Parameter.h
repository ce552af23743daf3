// One host-visible parameter: identity, unit, plain range and default, the
// mapping between the host's normalized 0..1 and the plug-in's plain units, and
// the framework's default display text. toPlain and toNormalized are the only
// places in the framework that normalise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

enum class ParamKind : int32_t {
    Continuous = 0, // real number, linear, skewed or logarithmic mapping
    Integer = 1,    // whole number, linear mapping, rounded
    Boolean = 2,    // 0 or 1, threshold at one half
    Choice = 3,     // index into choices, equal steps over the choice count
};

// What a parameter is to a host beyond its value. Formats that know a bypass switch or
// read-only values (CLAP, VST 3, LV2) mark the parameter so.
enum class ParamRole : int32_t {
    Ordinary = 0, // set by the host or the user
    Bypass = 1,   // the plug-in's on switch: 1 processes, 0 passes the signal through, so
                  // a host's bypass (1 = bypassed) is its inverse
    Meter = 2,    // written by the plug-in itself; hosts only read it
};

struct Parameter {
    ParamKind kind = ParamKind::Continuous;
    ParamRole role = ParamRole::Ordinary;
    std::string id;   // key in the state chunk; only its first 255 bytes are stored
    std::string name; // shown to the user
    std::string unit; // label shown after the value; empty for Boolean and Choice
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f; // plain; for Choice the default index
    float skew = 1.0f;         // Continuous only; 1.0 is linear
    bool logarithmic = false;  // Continuous only, and only when both bounds are > 0
    int32_t precision = 2;     // decimals of the default text of Continuous values
    bool automatable = true;
    std::vector<std::string> choices;

    // Normalized (clamped to 0..1) to plain. Allocates nothing; real-time safe.
    float toPlain(float normalized) const;
    // Plain to normalized, always within 0..1. Allocates nothing; real-time safe.
    float toNormalized(float plain) const;
    // Display text of a plain value when the plug-in does not format it itself.
    std::string defaultText(float plain) const;
};

// A Choice parameter: range 0 .. number of choices - 1, the default index as
// its default value, no unit; every other field keeps its initial value.
Parameter makeChoiceParameter(std::string id, std::string name, std::vector<std::string> choices,
                              int32_t defaultIndex);

// A Continuous parameter over minValue .. maxValue (plain units), mapped
// linearly or, with logarithmic set and both bounds above 0, logarithmically;
// precision is the number of decimals of its default text. Every other field
// (skew 1, automatable, no choices) keeps its initial value.
Parameter makeContinuousParameter(std::string id, std::string name, std::string unit,
                                  float minValue, float maxValue, float defaultValue,
                                  bool logarithmic = false, int32_t precision = 2);

// A factory program: a name and plain values in parameter registration order.
struct Program {
    std::string name;
    std::vector<float> values;
};

} // namespace qvx
