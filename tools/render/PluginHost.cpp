#include "render/PluginHost.h"

#include <dlfcn.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace qrender {

namespace {

using EntryPoint = vst2::AEffect* (*)(vst2::HostCallback);

constexpr int32_t kHostVersion = 2400;
constexpr intptr_t kProcessLevelOffline = 4;

// Dispatcher texts are read into generous, zeroed buffers, cut at the first
// NUL: a plug-in that writes past the usual bounds still can't overrun them.
std::string textFrom(const char* buffer, size_t size) {
    return std::string(buffer, strnlen(buffer, size));
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string joined(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& item : items)
        all += (all.empty() ? "" : ", ") + item;
    return all;
}

bool parseIndex(const std::string& text, int32_t& index) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    index = static_cast<int32_t>(std::stol(text));
    return true;
}

} // namespace

std::string simplifiedName(const std::string& text) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

PluginHost::PluginHost(const std::string& path) : path_(path) {
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        const char* why = dlerror();
        throw RenderError("cannot load plug-in library " + path + ": " +
                          (why ? why : "unknown reason"));
    }
    dlerror();
    void* symbol = dlsym(library_, "VSTPluginMain");
    if (!symbol) {
        dlclose(library_);
        throw RenderError(path + " is not a VST 2.x plug-in: it has no VSTPluginMain entry point");
    }
    EntryPoint entry;
    static_assert(sizeof(entry) == sizeof(symbol), "function and data pointers differ");
    std::memcpy(&entry, &symbol, sizeof(entry));
    effect_ = entry(&PluginHost::hostCallback);
    if (!effect_) {
        dlclose(library_);
        throw RenderError("the plug-in in " + path +
                          " refused to start: its entry point returned "
                          "no effect");
    }
    if (effect_->magic != vst2::kEffectMagic || !effect_->dispatcher) {
        dlclose(library_);
        throw RenderError(path + " returned something that is not a VST 2.x effect record");
    }
    if (!effect_->processReplacing || !(effect_->flags & vst2::effFlagsCanReplacing)) {
        effect_->dispatcher(effect_, vst2::effClose, 0, 0, nullptr, 0.0f);
        dlclose(library_);
        throw RenderError("the plug-in in " + path +
                          " does not offer 32-bit replacing processing (processReplacing)");
    }
    if (effect_->numParams < 0 || effect_->numInputs < 0 || effect_->numOutputs < 0 ||
        effect_->numPrograms < 0 || effect_->initialDelay < 0) {
        effect_->dispatcher(effect_, vst2::effClose, 0, 0, nullptr, 0.0f);
        dlclose(library_);
        throw RenderError("the plug-in in " + path + " announces negative counts or latency");
    }
    effect_->user = this;
    automated_.assign(static_cast<size_t>(effect_->numParams),
                      std::numeric_limits<float>::quiet_NaN());
    dispatch(vst2::effOpen);
}

PluginHost::~PluginHost() {
    if (running_)
        suspend();
    dispatch(vst2::effClose);
    effect_ = nullptr;
    dlclose(library_);
}

intptr_t PluginHost::hostCallback(vst2::AEffect* effect, int32_t opcode, int32_t index,
                                  intptr_t value, void* ptr, float opt) {
    (void)value;
    PluginHost* host = effect ? static_cast<PluginHost*>(effect->user) : nullptr;
    switch (opcode) {
    case vst2::audioMasterVersion:
        return kHostVersion;
    case vst2::audioMasterAutomate:
        if (host && index >= 0 && static_cast<size_t>(index) < host->automated_.size())
            host->automated_[static_cast<size_t>(index)] = opt;
        return 0;
    case vst2::audioMasterGetTime:
        if (!host)
            return 0;
        host->timeInfo_ = vst2::VstTimeInfo{};
        host->timeInfo_.samplePos = host->samplePos_;
        host->timeInfo_.sampleRate = host->sampleRate_;
        host->timeInfo_.tempo = 120.0;
        host->timeInfo_.timeSigNumerator = 4;
        host->timeInfo_.timeSigDenominator = 4;
        host->timeInfo_.flags = vst2::kVstTransportPlaying;
        return reinterpret_cast<intptr_t>(&host->timeInfo_);
    case vst2::audioMasterGetSampleRate:
        return host ? static_cast<intptr_t>(host->sampleRate_) : 0;
    case vst2::audioMasterGetBlockSize:
        return host ? host->blockSize_ : 0;
    case vst2::audioMasterGetCurrentProcessLevel:
        return kProcessLevelOffline;
    case vst2::audioMasterGetVendorString:
        if (ptr)
            std::strcpy(static_cast<char*>(ptr), "Orvenna");
        return ptr ? 1 : 0;
    case vst2::audioMasterGetProductString:
        if (ptr)
            std::strcpy(static_cast<char*>(ptr), "quessa-render");
        return ptr ? 1 : 0;
    case vst2::audioMasterGetVendorVersion:
        return 1;
    default:
        return 0;
    }
}

intptr_t PluginHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void PluginHost::checkIndex(int32_t index) const {
    if (index < 0 || index >= effect_->numParams)
        throw RenderError("parameter index " + std::to_string(index) + " is out of range");
}

std::string PluginHost::effectName() const {
    char buffer[256] = {};
    effect_->dispatcher(effect_, vst2::effGetEffectName, 0, 0, buffer, 0.0f);
    return textFrom(buffer, sizeof buffer);
}

std::string PluginHost::vendorName() const {
    char buffer[256] = {};
    effect_->dispatcher(effect_, vst2::effGetVendorString, 0, 0, buffer, 0.0f);
    return textFrom(buffer, sizeof buffer);
}

int32_t PluginHost::tailSize() {
    return static_cast<int32_t>(dispatch(vst2::effGetTailSize));
}

std::string PluginHost::paramName(int32_t index) {
    checkIndex(index);
    char buffer[256] = {};
    dispatch(vst2::effGetParamName, index, 0, buffer);
    return textFrom(buffer, sizeof buffer);
}

std::string PluginHost::paramLabel(int32_t index) {
    checkIndex(index);
    char buffer[256] = {};
    dispatch(vst2::effGetParamLabel, index, 0, buffer);
    return textFrom(buffer, sizeof buffer);
}

std::string PluginHost::paramDisplay(int32_t index) {
    checkIndex(index);
    char buffer[256] = {};
    dispatch(vst2::effGetParamDisplay, index, 0, buffer);
    return textFrom(buffer, sizeof buffer);
}

float PluginHost::getParameter(int32_t index) {
    checkIndex(index);
    return effect_->getParameter ? effect_->getParameter(effect_, index) : 0.0f;
}

void PluginHost::setParameter(int32_t index, float value) {
    checkIndex(index);
    if (effect_->setParameter)
        effect_->setParameter(effect_, index, value);
}

PluginHost::IntegerRange PluginHost::integerRange(int32_t index) {
    checkIndex(index);
    vst2::VstParameterProperties props{};
    IntegerRange range;
    if (dispatch(vst2::effGetParameterProperties, index, 0, &props) != 1)
        return range;
    if (props.flags & vst2::kVstParameterIsSwitch) {
        range.present = true;
        range.isSwitch = true;
        range.min = 0;
        range.max = 1;
    } else if ((props.flags & vst2::kVstParameterUsesIntegerMinMax) &&
               props.maxInteger > props.minInteger && props.maxInteger - props.minInteger <= 64) {
        range.present = true;
        range.min = props.minInteger;
        range.max = props.maxInteger;
    }
    return range;
}

std::string PluginHost::displayAt(int32_t index, float v) {
    const float saved = getParameter(index);
    setParameter(index, v);
    std::string text = paramDisplay(index);
    setParameter(index, saved);
    return text;
}

std::vector<std::string> PluginHost::stepTexts(int32_t index) {
    const IntegerRange range = integerRange(index);
    std::vector<std::string> texts;
    if (!range.present)
        return texts;
    const int32_t steps = range.max - range.min;
    for (int32_t k = 0; k <= steps; ++k)
        texts.push_back(displayAt(index, static_cast<float>(k) / static_cast<float>(steps)));
    return texts;
}

int32_t PluginHost::findParameter(const std::string& key) {
    int32_t index = 0;
    if (parseIndex(key, index) && index < effect_->numParams)
        return index;
    const std::string wanted = lowerCase(key);
    const std::string wantedSimple = simplifiedName(key);
    std::vector<std::string> names;
    for (int32_t i = 0; i < effect_->numParams; ++i) {
        const std::string name = paramName(i);
        if (lowerCase(name) == wanted ||
            (!wantedSimple.empty() && simplifiedName(name) == wantedSimple))
            return i;
        names.push_back(simplifiedName(name));
    }
    throw RenderError("unknown parameter \"" + key + "\"; valid parameters: " + joined(names));
}

void PluginHost::setParameterText(int32_t index, const std::string& text) {
    checkIndex(index);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    if (dispatch(vst2::effString2Parameter, index, 0, buffer.data()) != 0)
        return;
    // A stepped parameter: accept its choice names in any letter case and
    // hand the plug-in the name exactly as it spells it.
    const std::vector<std::string> choices = stepTexts(index);
    for (const std::string& choice : choices) {
        if (lowerCase(choice) == lowerCase(text) && choice != text) {
            std::vector<char> exact(choice.begin(), choice.end());
            exact.push_back('\0');
            if (dispatch(vst2::effString2Parameter, index, 0, exact.data()) != 0)
                return;
        }
    }
    std::string message = "the plug-in refuses the value \"" + text + "\" for " + paramName(index);
    if (!choices.empty())
        message += "; choices: " + joined(choices);
    throw RenderError(message);
}

std::vector<std::string> PluginHost::programNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < effect_->numPrograms; ++i) {
        char buffer[256] = {};
        if (dispatch(vst2::effGetProgramNameIndexed, i, 0, buffer) == 0) {
            // Older plug-ins only name the current program.
            const intptr_t saved = dispatch(vst2::effGetProgram);
            dispatch(vst2::effSetProgram, 0, i);
            dispatch(vst2::effGetProgramName, 0, 0, buffer);
            dispatch(vst2::effSetProgram, 0, saved);
        }
        names.push_back(textFrom(buffer, sizeof buffer));
    }
    return names;
}

int32_t PluginHost::currentProgram() {
    return static_cast<int32_t>(dispatch(vst2::effGetProgram));
}

void PluginHost::selectProgram(const std::string& key) {
    const std::vector<std::string> names = programNames();
    int32_t chosen = -1;
    for (size_t i = 0; i < names.size() && chosen < 0; ++i)
        if (lowerCase(names[i]) == lowerCase(key))
            chosen = static_cast<int32_t>(i);
    int32_t number = 0;
    if (chosen < 0 && parseIndex(key, number) && number < static_cast<int32_t>(names.size()))
        chosen = number;
    if (chosen < 0) {
        std::vector<std::string> quoted;
        for (const std::string& name : names)
            quoted.push_back("\"" + name + "\"");
        throw RenderError("unknown program \"" + key + "\"; programs: " +
                          (quoted.empty() ? std::string("none") : joined(quoted)));
    }
    dispatch(vst2::effSetProgram, 0, chosen);
}

void PluginHost::setSampleRate(float rate) {
    sampleRate_ = rate;
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
}

void PluginHost::setBlockSize(int32_t frames) {
    blockSize_ = frames;
    dispatch(vst2::effSetBlockSize, 0, frames);
}

void PluginHost::resume() {
    dispatch(vst2::effMainsChanged, 0, 1);
    dispatch(vst2::effStartProcess);
    running_ = true;
    samplePos_ = 0.0;
}

void PluginHost::suspend() {
    dispatch(vst2::effStopProcess);
    dispatch(vst2::effMainsChanged, 0, 0);
    running_ = false;
}

void PluginHost::process(float** inputs, float** outputs, int32_t frames) {
    effect_->processReplacing(effect_, inputs, outputs, frames);
    samplePos_ += frames;
}

float PluginHost::automatedValue(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= automated_.size())
        return std::numeric_limits<float>::quiet_NaN();
    return automated_[static_cast<size_t>(index)];
}

} // namespace qrender
