/*
 * Drives one VST2 effect record, mostly by sending opcodes through its dispatcher. The constructor
 * obtains the record from the entry point, and the calls that use it need it to be non-null, which
 * problem() tells. Texts are read into zeroed stack buffers, and the richer queries for steps and
 * program names are built from the simple ones, changing the plug-in's state for a moment and
 * putting it back. close ends the record's life, whether called directly or by the destructor.
 */
#include "vst2/Instance.h"

#include <cstring>

namespace vst2host {
namespace {

// Room for any text a plug-in writes; the format's own bounds are far smaller.
constexpr size_t kTextBuffer = 256;

// The magic is compared before the dispatcher is read, so a record of another kind is turned down
// at its first field.
bool drivable(const vst2::AEffect* effect) {
    return effect != nullptr && effect->magic == vst2::kEffectMagic &&
           effect->dispatcher != nullptr;
}

} // namespace

Instance::Instance(EntryPoint entry, Host* host) {
    if (entry != nullptr) {
        // Going through the host lets it answer requests the plug-in makes while its entry point
        // is still running.
        effect_ = host != nullptr ? host->create(entry) : entry(nullptr);
    }
}

Instance::~Instance() {
    if (!drivable(effect_)) {
        return;
    }
    // Processing has to stop before effClose, after which the record can no longer be used.
    if (running_) {
        suspend();
    }
    close();
}

std::string Instance::problem(const std::string& origin) const {
    if (effect_ == nullptr) {
        return "the plug-in in " + origin + " refused to start: its entry point returned no effect";
    }
    if (!drivable(effect_)) {
        return origin + " returned something that is not a VST 2.x effect record";
    }
    // Both the pointer and the flag are required, since process() calls the pointer without
    // testing it.
    if (effect_->processReplacing == nullptr || !(effect_->flags & vst2::effFlagsCanReplacing)) {
        return "the plug-in in " + origin +
               " does not offer 32-bit replacing processing (processReplacing)";
    }
    if (effect_->numParams < 0 || effect_->numInputs < 0 || effect_->numOutputs < 0 ||
        effect_->numPrograms < 0 || effect_->initialDelay < 0) {
        return "the plug-in in " + origin + " announces negative counts or latency";
    }
    return "";
}

intptr_t Instance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

intptr_t Instance::close() {
    const intptr_t answer = dispatch(vst2::effClose);
    // The plug-in frees its record on effClose. Clearing the pointer keeps the destructor from
    // closing it a second time.
    effect_ = nullptr;
    running_ = false;
    return answer;
}

void Instance::open() {
    dispatch(vst2::effOpen);
}

void Instance::setSampleRate(float rate) {
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
}

void Instance::setBlockSize(int32_t frames) {
    dispatch(vst2::effSetBlockSize, 0, frames);
}

void Instance::resume() {
    // The effect is switched on before processing starts; suspend sends the opposite pair in
    // reverse order.
    dispatch(vst2::effMainsChanged, 0, 1);
    dispatch(vst2::effStartProcess);
    running_ = true;
}

void Instance::suspend() {
    dispatch(vst2::effStopProcess);
    dispatch(vst2::effMainsChanged, 0, 0);
    running_ = false;
}

intptr_t Instance::sendEvents(vst2::VstEvents* events) {
    return dispatch(vst2::effProcessEvents, 0, 0, events);
}

int32_t Instance::tailSize() {
    return static_cast<int32_t>(dispatch(vst2::effGetTailSize));
}

std::string Instance::text(int32_t opcode, int32_t index) {
    char buffer[kTextBuffer] = {};
    dispatch(opcode, index, 0, buffer);
    // strnlen stops at the buffer's end, so a text that fills all 256 bytes without a NUL is still
    // read within bounds.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::string Instance::effectName() {
    return text(vst2::effGetEffectName);
}

std::string Instance::vendorName() {
    return text(vst2::effGetVendorString);
}

float Instance::parameter(int32_t index) {
    return effect_->getParameter != nullptr ? effect_->getParameter(effect_, index) : 0.0f;
}

void Instance::setParameter(int32_t index, float value) {
    if (effect_->setParameter != nullptr) {
        effect_->setParameter(effect_, index, value);
    }
}

std::string Instance::parameterName(int32_t index) {
    return text(vst2::effGetParamName, index);
}

std::string Instance::parameterLabel(int32_t index) {
    return text(vst2::effGetParamLabel, index);
}

std::string Instance::parameterDisplay(int32_t index) {
    return text(vst2::effGetParamDisplay, index);
}

// effGetParamDisplay only describes the current value, so v has to be set for the query and the
// saved value put back after it.
std::string Instance::displayAt(int32_t index, float v) {
    const float saved = parameter(index);
    setParameter(index, v);
    std::string shown = parameterDisplay(index);
    setParameter(index, saved);
    return shown;
}

bool Instance::setParameterText(int32_t index, const std::string& text) {
    // The dispatcher takes a non-const pointer, so the plug-in gets a writable copy with its own
    // terminating NUL.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return dispatch(vst2::effString2Parameter, index, 0, buffer.data()) != 0;
}

std::optional<vst2::VstParameterProperties> Instance::properties(int32_t index) {
    vst2::VstParameterProperties props{};
    // Only an answer of exactly 1 counts as filled in; otherwise the zeroed struct is dropped.
    if (dispatch(vst2::effGetParameterProperties, index, 0, &props) != 1) {
        return std::nullopt;
    }
    return props;
}

Instance::IntegerRange Instance::integerRange(int32_t index) {
    IntegerRange range;
    const std::optional<vst2::VstParameterProperties> props = properties(index);
    if (!props) {
        return range;
    }
    // The switch flag is tested first, so a switch is 0 to 1 whatever integer bounds it also
    // announces.
    if (props->flags & vst2::kVstParameterIsSwitch) {
        range.present = true;
        range.isSwitch = true;
        range.min = 0;
        range.max = 1;
    } else if ((props->flags & vst2::kVstParameterUsesIntegerMinMax) &&
               props->maxInteger > props->minInteger &&
               props->maxInteger - props->minInteger <= 64) {
        // Reached only for a span of 1 to 64, which keeps stepTexts to at most 65 entries.
        range.present = true;
        range.min = props->minInteger;
        range.max = props->maxInteger;
    }
    return range;
}

std::vector<std::string> Instance::stepTexts(int32_t index) {
    const IntegerRange range = integerRange(index);
    std::vector<std::string> texts;
    if (!range.present) {
        return texts;
    }
    // The steps are spread evenly over the normalized range: for 2 to 5 there are 3 intervals, so
    // k runs from 0 to 3 and the values are 0, 1/3, 2/3 and 1. A present range spans at least 1,
    // so the division is never by zero.
    const int32_t steps = range.max - range.min;
    for (int32_t k = 0; k <= steps; ++k) {
        texts.push_back(displayAt(index, static_cast<float>(k) / static_cast<float>(steps)));
    }
    return texts;
}

std::vector<std::string> Instance::programNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < effect_->numPrograms; ++i) {
        char buffer[kTextBuffer] = {};
        if (dispatch(vst2::effGetProgramNameIndexed, i, 0, buffer) == 0) {
            // Older plug-ins only name the current program.
            const intptr_t saved = dispatch(vst2::effGetProgram);
            // The name is read while program i is current, and the saved program is restored
            // before the next index is asked for.
            dispatch(vst2::effSetProgram, 0, i);
            dispatch(vst2::effGetProgramName, 0, 0, buffer);
            dispatch(vst2::effSetProgram, 0, saved);
        }
        // If the plug-in wrote nothing, the zeroed buffer gives an empty name, so names stay
        // aligned with program indices.
        names.emplace_back(buffer, strnlen(buffer, sizeof buffer));
    }
    return names;
}

int32_t Instance::program() {
    return static_cast<int32_t>(dispatch(vst2::effGetProgram));
}

void Instance::setProgram(int32_t index) {
    dispatch(vst2::effSetProgram, 0, index);
}

std::vector<uint8_t> Instance::chunk(bool programOnly) {
    // The plug-in points this at memory of its own, so the bytes are copied out and never freed
    // here.
    void* data = nullptr;
    const intptr_t size = dispatch(vst2::effGetChunk, programOnly ? 1 : 0, 0, &data);
    if (data == nullptr || size <= 0) {
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t Instance::setChunk(const void* data, size_t size, bool programOnly) {
    // Index 1 means the current program and 0 the whole bank, as in chunk. The cast only fits the
    // dispatcher's signature.
    return dispatch(vst2::effSetChunk, programOnly ? 1 : 0, static_cast<intptr_t>(size),
                    const_cast<void*>(data));
}

} // namespace vst2host
