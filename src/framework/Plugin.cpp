// Plugin construction, the parameter registry, programs and host requests.
#include "framework/Plugin.h"

#include "framework/UnitClamp.h"

#include <algorithm>
#include <utility>

namespace qvx {

// The cells are shared between the host's threads and the audio thread without
// locks: every load and store must be a plain 32-bit access.
static_assert(std::atomic<float>::is_always_lock_free, "value cells must be lock-free");

Plugin::Plugin() = default;

Plugin::~Plugin() = default;

void Plugin::prepare(double, int32_t) {}

void Plugin::reset() {}

void Plugin::parameterChanged(int32_t, float) {}

void Plugin::writeExtraState(std::vector<uint8_t>&) {}

void Plugin::readExtraState(const uint8_t*, uint32_t) {}

void Plugin::stateRestored(uint32_t) {}

bool Plugin::formatParameterValue(int32_t, std::string&, float) {
    return false;
}

int32_t Plugin::addParameter(const Parameter& parameter) {
    parameters.push_back(parameter);
    paramValues.push_back(
        std::make_unique<std::atomic<float>>(parameter.toNormalized(parameter.defaultValue)));
    return numParameters() - 1;
}

void Plugin::addProgram(std::string name, std::vector<float> values) {
    programs.push_back(Program{std::move(name), std::move(values)});
}

float Plugin::getParameterNormalized(int32_t index) const {
    if (index < 0 || index >= numParameters()) {
        return 0.0f;
    }
    return paramValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
}

// The one place a value cell is written. The index is valid.
void Plugin::storeNormalized(int32_t index, float normalized) {
    const auto i = static_cast<size_t>(index);
    const float stored = clampUnit(normalized);
    paramValues[i]->store(stored, std::memory_order_relaxed);
    parameterChanged(index, parameters[i].toPlain(stored));
}

void Plugin::setParameterNormalized(int32_t index, float value) {
    if (index < 0 || index >= numParameters()) {
        return;
    }
    storeNormalized(index, value);
}

void Plugin::setParameterPlain(int32_t index, float plain) {
    if (index < 0 || index >= numParameters()) {
        return;
    }
    storeNormalized(index, parameters[static_cast<size_t>(index)].toNormalized(plain));
}

std::string Plugin::getParameterDisplay(int32_t index) {
    const auto i = static_cast<size_t>(index);
    const float plain = parameters[i].toPlain(paramValues[i]->load(std::memory_order_relaxed));
    std::string text;
    if (formatParameterValue(index, text, plain)) {
        return text;
    }
    return parameters[i].defaultText(plain);
}

void Plugin::automateHost(int32_t index) {
    if (hostLink == nullptr) {
        return;
    }
    const float value = paramValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
    hostLink->parameterReported(index, value);
}

void Plugin::setProgram(int32_t index) {
    if (index < 0 || index >= numPrograms()) {
        return;
    }
    currentProgram = index;
    const Program& program = programs[static_cast<size_t>(index)];
    const size_t count = std::min(parameters.size(), program.values.size());
    for (size_t i = 0; i < count; ++i) {
        storeNormalized(static_cast<int32_t>(i), parameters[i].toNormalized(program.values[i]));
    }
    // After every cell is written, so the audio thread's reset sees them.
    stateDirty.store(true, std::memory_order_release);
}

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
        prepare(rate, blockSize > 0 ? blockSize : fallbackBlockSize);
        prepared = true;
    }
}

void Plugin::activate() {
    prepareIfNeeded(blockSize);
    reset();
    midiInCount = 0;
}

bool Plugin::queueMidiIn(const MidiMessage& message) {
    if (midiInCount < 0 || midiInCount >= kMaxMidiEvents) {
        return false;
    }
    midiIn[midiInCount++] = message;
    return true;
}

} // namespace qvx
