// Plugin construction, the parameter registry, programs and host requests.
#include "framework/Plugin.h"

#include "framework/UnitClamp.h"

#include <algorithm>

namespace qvx {

// The cells are shared between the host's threads and the audio thread without
// locks: every load and store must be a plain 32-bit access.
static_assert(std::atomic<float>::is_always_lock_free, "value cells must be lock-free");

// Keeps a reference to the description, which must therefore outlive the plug-in. The count is
// held within 0 .. kMaxParameters, so an index below parameterCount always has a cell in
// paramValues: a negative count becomes 0, and descriptions beyond the cells' capacity are cut
// off.
Plugin::Plugin(const PluginDescription& description)
    : desc(description),
      parameterCount(description.numParameters < kMaxParameters
                         ? (description.numParameters > 0 ? description.numParameters : 0)
                         : kMaxParameters),
      picture(description) {
    // The cells are stored directly, without parameterChanged: the derived part does not exist
    // yet, so a virtual call from here would reach only the base's empty hook. A plug-in is not
    // told of its defaults at construction.
    for (int32_t i = 0; i < parameterCount; ++i) {
        const Parameter& p = desc.parameters[i];
        paramValues[i].store(p.toNormalized(p.defaultValue), std::memory_order_relaxed);
    }
}

Plugin::~Plugin() = default;

void Plugin::prepare(double, int32_t) {}

void Plugin::reset() {}

void Plugin::parameterChanged(int32_t, float) {}

uint32_t Plugin::writeExtraState(uint8_t*, uint32_t) {
    return 0;
}

void Plugin::readExtraState(const uint8_t*, uint32_t) {}

void Plugin::stateRestored(uint32_t) {}

// Returning false makes parameterText and parameterTextOf write the parameter's default text
// instead.
bool Plugin::formatParameterValue(int32_t, float, char*, size_t) {
    return false;
}

// Unread sends parameterValueOf on to Parameter::fromTypedText.
TextReading Plugin::readParameterText(int32_t, const char*, float&) const {
    return TextReading::Unread;
}

float Plugin::getParameterNormalized(int32_t index) const {
    if (index < 0 || index >= parameterCount) {
        return 0.0f;
    }
    // Relaxed order is enough for one value on its own; it promises nothing about the order in
    // which changes to different cells are seen.
    return paramValues[index].load(std::memory_order_relaxed);
}

float Plugin::getParameterPlain(int32_t index) const {
    if (index < 0 || index >= parameterCount) {
        return 0.0f;
    }
    return parameter(index).toPlain(paramValues[index].load(std::memory_order_relaxed));
}

// The one place a value cell is written. The index is valid.
void Plugin::storeNormalized(int32_t index, float normalized) {
    // The hook gets the plain value of what was stored, not of what was asked for: a request for
    // 1.5 is stored as 1.0, and parameterChanged hears the plain value at 1.0. It runs after the
    // store, on the caller's thread, so an override may be entered from any thread that sets
    // values.
    const float stored = clampUnit(normalized);
    paramValues[index].store(stored, std::memory_order_relaxed);
    parameterChanged(index, parameter(index).toPlain(stored));
}

void Plugin::setParameterNormalized(int32_t index, float value) {
    if (index < 0 || index >= parameterCount) {
        return;
    }
    storeNormalized(index, value);
}

void Plugin::setParameterPlain(int32_t index, float plain) {
    if (index < 0 || index >= parameterCount) {
        return;
    }
    storeNormalized(index, parameter(index).toNormalized(plain));
}

bool Plugin::parameterText(int32_t index, char* text, size_t capacity) {
    if (text == nullptr || capacity == 0) {
        return false;
    }
    // Emptied before the index check, so a caller that ignores the false result still holds a
    // terminated text.
    text[0] = '\0';
    if (index < 0 || index >= parameterCount) {
        return false;
    }
    const float plain = getParameterPlain(index);
    if (!formatParameterValue(index, plain, text, capacity)) {
        parameter(index).defaultText(plain, text, capacity);
    }
    text[capacity - 1] = '\0'; // whatever the plug-in wrote
    return true;
}

bool Plugin::parameterTextOf(int32_t index, float normalized, char* text, size_t capacity) {
    if (text == nullptr || capacity == 0) {
        return false;
    }
    text[0] = '\0';
    if (index < 0 || index >= parameterCount) {
        return false;
    }
    const Parameter& p = parameter(index);
    const float plain = p.toPlain(normalized);
    // A plug-in names a switch's or a list's step from its value cell; any other value's
    // step is the parameter's own text of it.
    const bool stepped = p.kind == ParamKind::Boolean || p.kind == ParamKind::Choice;
    // An Integer does not count as stepped here, so it still goes to the plug-in's hook first, as
    // a Continuous value does.
    if (stepped || !formatParameterValue(index, plain, text, capacity)) {
        p.defaultText(plain, text, capacity);
    }
    text[capacity - 1] = '\0';
    return true;
}

bool Plugin::parameterValueOf(int32_t index, const char* text, float& plain) const {
    if (index < 0 || index >= parameterCount || text == nullptr ||
        !terminatedWithin(text, kMaxParameterTextChars)) {
        return false;
    }
    const Parameter& p = parameter(index);
    float read = 0.0f;
    const TextReading reading = readParameterText(index, text, read);
    // The order of the tests matters. NoValue ends at once, Unread lets fromTypedText fill read,
    // and Value skips that call; the NaN test comes last and so covers whichever reading supplied
    // the number. On failure plain is left untouched.
    if (reading == TextReading::NoValue ||
        (reading == TextReading::Unread && !p.fromTypedText(text, read)) || read != read) {
        return false; // a NaN names no value either
    }
    // The bounds are sorted first because a range may run downwards: with minValue 10 and maxValue
    // 0, lower is 0 and upper is 10, so a typed 12 gives 10.
    const float lower = p.minValue < p.maxValue ? p.minValue : p.maxValue;
    const float upper = p.minValue < p.maxValue ? p.maxValue : p.minValue;
    plain = read > upper ? upper : (read < lower ? lower : read);
    return true;
}

bool Plugin::parameterFromText(int32_t index, const char* text) {
    if (index < 0 || index >= parameterCount) {
        return false;
    }
    float plain = 0.0f;
    // Uses the stricter fromText and does not ask readParameterText, so a plug-in's own wordings
    // are not understood here. A number outside the range is held to it by toNormalized on the way
    // to the cell.
    if (!parameter(index).fromText(text, plain)) {
        return false;
    }
    setParameterPlain(index, plain);
    return true;
}

void Plugin::automateHost(int32_t index) {
    if (hostLink == nullptr || index < 0 || index >= parameterCount) {
        return;
    }
    hostLink->parameterReported(index, paramValues[index].load(std::memory_order_relaxed));
}

void Plugin::recordMeterReading(float gainReduction, float detector, float seconds) {
    if (!picture.offered()) {
        return;
    }
    MeterReading reading;
    reading.gainReduction = gainReduction;
    reading.detector = detector;
    reading.threshold = getParameterPlain(desc.display.threshold); // 0 for none
    reading.seconds = seconds;
    // The reading is recorded before the link is tested, so the history keeps growing while no
    // host is linked.
    if (picture.record(reading) && hostLink != nullptr) {
        hostLink->displayChanged();
    }
}

bool Plugin::queueMidiOut(const MidiMessage& message) {
    if (midiOutCount < 0 || midiOutCount >= kMaxMidiEvents) {
        return false;
    }
    midiOut[midiOutCount++] = message;
    return true;
}

const char* Plugin::programName(int32_t index) const {
    if (index < 0 || index >= numPrograms()) {
        return nullptr;
    }
    return desc.programs[index].name;
}

void Plugin::setProgram(int32_t index) {
    if (index < 0 || index >= numPrograms()) {
        return;
    }
    program = index;
    const Program& chosen = desc.programs[index];
    // The shorter of the two lists decides: a program of 5 values on a plug-in with 8 parameters
    // leaves cells 5 to 7 as they were, and surplus values are ignored. Each written cell also
    // triggers parameterChanged.
    const int32_t count = std::min(parameterCount, chosen.numValues);
    for (int32_t i = 0; i < count; ++i) {
        storeNormalized(i, parameter(i).toNormalized(chosen.values[i]));
    }
    // After every cell is written, so the audio thread's reset sees them.
    stateDirty.store(true, std::memory_order_release);
}

void Plugin::restoreProgramIndex(int32_t index) {
    if (index >= 0 && index < numPrograms()) {
        program = index;
    }
}

// Only marks the plug-in unprepared. Changing rate and block size together thus costs a single
// prepare, run by the next prepareIfNeeded.
void Plugin::setSampleRate(double newRate) {
    rate = newRate;
    prepared = false;
}

void Plugin::setMaxBlockSize(int32_t frames) {
    blockSize = frames;
    prepared = false;
}

void Plugin::prepareIfNeeded(int32_t fallbackBlockSize) {
    if (!prepared) {
        // A block size of 0 or less counts as unknown: with blockSize 0 and a fallback of 64,
        // prepare gets 64, while blockSize itself stays 0.
        prepare(rate, blockSize > 0 ? blockSize : fallbackBlockSize);
        prepared = true;
    }
}

void Plugin::activate() {
    // Prepare comes before reset, so reset works on state already set up for the current rate and
    // block size. It runs even when nothing had to be prepared.
    prepareIfNeeded(blockSize);
    reset();
    midiInCount = 0;
}

bool Plugin::queueMidiIn(const MidiMessage& message) {
    // With the list full the new message is refused and those already queued stay; the last free
    // slot is kMaxMidiEvents - 1.
    if (midiInCount < 0 || midiInCount >= kMaxMidiEvents) {
        return false;
    }
    midiIn[midiInCount++] = message;
    return true;
}

} // namespace qvx
