// One host-visible parameter as constant data: identity, short name, unit, plain range and
// default, scale, kind and role, the mapping between the host's normalized 0..1 and the
// plug-in's plain units, and the framework's texts of a value (display and typed-in).
// toPlain and toNormalized are the only places in the framework that normalise. Nothing here
// allocates: a parameter is a record of pointers to constant texts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx {

enum class ParamKind : int32_t {
    Continuous = 0, // real number, linear, skewed or logarithmic mapping
    Integer = 1,    // whole number, linear mapping, rounded
    Boolean = 2,    // 0 or 1, threshold at one half: a toggle
    Choice = 3,     // index into choices, equal steps over the choice count: an enumeration
};

// What a parameter is for, so that every edition treats it alike without knowing the plug-in.
enum class ParamRole : int32_t {
    Ordinary = 0, // set by the user or the host
    Bypass = 1,   // a Boolean the host may use as its bypass switch (on = processing)
    Meter = 2,    // written by the plug-in while it processes; hosts show it, never set it
};

// Which writes from its host a plug-in format lets through to the value cells. A VST 2.x host
// may write every parameter, meters included, as such hosts always could (the plug-in's next
// reading overwrites a meter); VST 3 and CLAP mark the meters read-only and refuse their
// hosts' writes to them (hosts echo a meter's value back).
enum class HostWrites : int32_t {
    Every = 0,
    AllButMeters = 1,
};

// Longest short name, in characters: what narrow host displays show.
constexpr size_t kMaxShortNameChars = 16;
// Longest text read as a parameter value (typed in by a user or sent by a host), in
// characters before its NUL.
constexpr size_t kMaxParameterTextChars = 255;

// Whether text (not null) ends with a NUL within its first maxChars + 1 bytes; reads no
// byte after that NUL or beyond that bound.
bool terminatedWithin(const char* text, size_t maxChars);

struct Parameter {
    ParamKind kind = ParamKind::Continuous;
    const char* id = "";        // key in the state chunk and symbol in the editions that have one;
                                // only its first 255 bytes are stored
    const char* name = "";      // shown to the user
    const char* shortName = ""; // at most kMaxShortNameChars characters
    const char* unit = "";      // label shown after the value; empty for Boolean and Choice
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f; // plain; for Choice the default index
    float skew = 1.0f;         // Continuous only; 1.0 is linear
    bool logarithmic = false;  // the scale; Continuous only, and only when both bounds are > 0
    int32_t precision = 2;     // decimals of the default text of Continuous values
    bool automatable = true;
    const char* const* choices = nullptr; // the enumeration's labels, numChoices of them
    int32_t numChoices = 0;
    ParamRole role = ParamRole::Ordinary;

    // Normalized (clamped to 0..1) to plain. Allocates nothing; real-time safe.
    float toPlain(float normalized) const;
    // Plain to normalized, always within 0..1. Allocates nothing; real-time safe.
    float toNormalized(float plain) const;
    // The plain value given to a host that holds plain values (VST 3's plain view, CLAP) for a
    // normalized one: of the plain values that map to the same normalized value, the one with
    // the fewest decimals (55, where toPlain gives 54.999996), else toPlain's. Handed back, it
    // sets the same value cell. Allocates nothing; a few mappings long (control threads).
    float plainForHost(float normalized) const;
    // Display text of a plain value when the plug-in does not format it itself: at most
    // capacity - 1 characters, always terminated (capacity >= 1).
    void defaultText(float plain, char* text, size_t capacity) const;
    // The plain value a text names: a Choice takes only the exact name of one of its
    // choices; any other kind a number in the C library's notation with a decimal point or
    // comma in any locale (trailing text ignored; beyond the float range it ends at the
    // largest float, so the mapping clamps it to a bound). False for a text that names no
    // value, "nan" included, or that is not terminated within kMaxParameterTextChars.
    bool fromText(const char* text, float& plain) const;
    // A text a user typed into a host's field: a switch's or an integer's own step texts
    // ("On", "Off") as well as everything fromText reads.
    bool fromTypedText(const char* text, float& plain) const;

    // ---- The parameter as hosts see it (the one answer every edition translates) ----
    // Whole numbers only: switches, lists and integers.
    bool stepped() const { return kind != ParamKind::Continuous; }
    // Steps between the ends: 0 for a continuous value, the span of an integer, 1 for a
    // switch, one fewer than the names of a list.
    int32_t stepCount() const;
    // A plain value held within the range; a stepped one is cut to a whole number first, as
    // hosts read stepped values. A NaN stays a NaN: it names no value.
    double limitPlain(double plain) const;
    // The host's normalized value of a cell's value, and back (the mapping is its own
    // inverse). A host's bypass is 1 while the plug-in does not process, the bypass switch is
    // 1 while it does: that parameter is shown inverted; every other one as it is.
    float hostNormalized(float normalized) const {
        return role == ParamRole::Bypass ? 1.0f - normalized : normalized;
    }
    // The same for plain values: the bypass switch's value mirrored within its range.
    double hostPlain(double plain) const {
        return role == ParamRole::Bypass ? double{maxValue} + minValue - plain : plain;
    }
    // Whether a host of a format that lets through `writes` may set this parameter.
    bool hostMayWrite(HostWrites writes) const {
        return writes == HostWrites::Every || role != ParamRole::Meter;
    }
};

// A Choice parameter over the numChoices labels: range 0 .. numChoices - 1, the default
// index as its default value, no unit; every other field keeps its initial value.
constexpr Parameter makeChoiceParameter(const char* id, const char* name,
                                        const char* const* choices, int32_t numChoices,
                                        int32_t defaultIndex) {
    Parameter p;
    p.kind = ParamKind::Choice;
    p.id = id;
    p.name = name;
    p.shortName = name;
    p.choices = choices;
    p.numChoices = numChoices;
    p.minValue = 0.0f;
    p.maxValue = numChoices > 0 ? static_cast<float>(numChoices - 1) : 0.0f;
    p.defaultValue = static_cast<float>(defaultIndex);
    return p;
}

template <size_t N>
constexpr Parameter makeChoiceParameter(const char* id, const char* name,
                                        const char* const (&choices)[N], int32_t defaultIndex) {
    return makeChoiceParameter(id, name, choices, static_cast<int32_t>(N), defaultIndex);
}

// A Continuous parameter over minValue .. maxValue (plain units), mapped linearly or, with
// logarithmic set and both bounds above 0, logarithmically; precision is the number of
// decimals of its default text. Its short name is its name. Every other field (skew 1,
// automatable, no choices, ordinary role) keeps its initial value.
constexpr Parameter makeContinuousParameter(const char* id, const char* name, const char* unit,
                                            float minValue, float maxValue, float defaultValue,
                                            bool logarithmic = false, int32_t precision = 2) {
    Parameter p;
    p.kind = ParamKind::Continuous;
    p.id = id;
    p.name = name;
    p.shortName = name;
    p.unit = unit;
    p.minValue = minValue;
    p.maxValue = maxValue;
    p.defaultValue = defaultValue;
    p.logarithmic = logarithmic;
    p.precision = precision;
    return p;
}

// A Boolean parameter (a toggle), off or on by default.
constexpr Parameter makeBooleanParameter(const char* id, const char* name, bool defaultOn) {
    Parameter p;
    p.kind = ParamKind::Boolean;
    p.id = id;
    p.name = name;
    p.shortName = name;
    p.minValue = 0.0f;
    p.maxValue = 1.0f;
    p.defaultValue = defaultOn ? 1.0f : 0.0f;
    return p;
}

// The same parameter with another short name or role.
constexpr Parameter withShortName(Parameter p, const char* shortName) {
    p.shortName = shortName;
    return p;
}
constexpr Parameter withRole(Parameter p, ParamRole role) {
    p.role = role;
    return p;
}

// Length of a constant text, for checks at compile time.
constexpr size_t textLength(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

// A factory program: a name, its word in preset identifiers (lower case, hyphens), and
// numValues plain values in parameter order.
struct Program {
    const char* name = "";
    const char* slug = "";
    const float* values = nullptr;
    int32_t numValues = 0;
};

} // namespace qvx
