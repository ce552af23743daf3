// The VST 3 edition's use of the plug-in object, in one place (see PluginAccess.h): Plugin's
// public face and the plug-in's description, nothing else.
#include "formats/vst3/PluginAccess.h"

#include "framework/Description.h"
#include "framework/Plugin.h"

#include <cstring>

namespace qvx::vst3 {
namespace {

// VST 3's category of an audio effect's component class.
constexpr const char* kAudioModuleClass = "Audio Module Class";

// The switch has no default: Ordinary, and a value outside the three cases, falls through to the
// last return and is treated as an ordinary parameter.
ParameterRole roleOf(const Parameter& p) {
    switch (p.role) {
    case ParamRole::Bypass:
        return ParameterRole::Bypass;
    case ParamRole::Meter:
        return ParameterRole::Meter;
    case ParamRole::Ordinary:
        break;
    }
    return ParameterRole::Ordinary;
}

// One non-zero byte among the 16 is enough. An id left at the description's default is all zero
// and counts as missing.
bool hasClassId(const uint8_t* id) {
    for (size_t k = 0; k < 16; ++k) {
        if (id[k] != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

const uint8_t* classId() {
    return describePlugin().vst3.componentId;
}

// Every field is filled even when the result is false, so callers must check the result before
// they offer the class. The identity borrows the description's pointers and copies no text.
bool readIdentity(Identity& identity) {
    const PluginDescription& d = describePlugin();
    identity.classId = d.vst3.componentId;
    identity.category = kAudioModuleClass;
    identity.subCategories = d.vst3.category;
    identity.name = d.name;
    identity.vendor = d.vendor;
    identity.version = d.versionText;
    return hasClassId(d.vst3.componentId);
}

// Defined here because the header only forward-declares Plugin, and delete needs the complete
// type. Deleting null is harmless when create() was never called or built nothing.
PluginAccess::~PluginAccess() {
    delete plugin_;
}

bool PluginAccess::create() {
    plugin_ = createPlugin();
    if (plugin_ == nullptr) {
        return false;
    }
    // The edition offers one stereo input and one stereo output bus.
    const PluginDescription& d = plugin_->description();
    // On a mismatch the plug-in stays in plugin_, and the destructor frees it.
    return d.numInputs == 2 && d.numOutputs == 2;
}

// This method and those below use plugin_ unchecked, so create() must have built the plug-in
// first.
int32_t PluginAccess::numParameters() const {
    return plugin_->numParameters();
}

ParameterFacts PluginAccess::facts(int32_t index) const {
    const Parameter& p = plugin_->parameter(index);
    ParameterFacts facts;
    facts.name = p.name;
    facts.unit = p.unit;
    facts.automatable = p.automatable;
    facts.role = roleOf(p);
    switch (p.kind) {
    case ParamKind::Continuous:
        break;
    case ParamKind::Integer:
        // The steps lie between the ends, so there is one fewer than there are values: a range of
        // -12 to 12 gives 24 steps for 25 values.
        facts.stepCount = static_cast<int32_t>(p.maxValue - p.minValue);
        break;
    case ParamKind::Boolean:
        facts.stepCount = 1;
        break;
    case ParamKind::Choice:
        // Four choices give 3 steps. The guard keeps an empty list at 0 instead of -1.
        facts.stepCount = p.numChoices > 0 ? p.numChoices - 1 : 0;
        facts.isList = true;
        break;
    }
    return facts;
}

float PluginAccess::normalized(int32_t index) const {
    return plugin_->getParameterNormalized(index);
}

void PluginAccess::setNormalized(int32_t index, float value) {
    plugin_->setParameterNormalized(index, value);
}

float PluginAccess::defaultNormalized(int32_t index) const {
    const Parameter& p = plugin_->parameter(index);
    // The description holds the default in plain units, so it is converted here; the current value
    // plays no part.
    return p.toNormalized(p.defaultValue);
}

float PluginAccess::toPlain(int32_t index, float normalized) const {
    return plugin_->parameter(index).toPlain(normalized);
}

float PluginAccess::toNormalized(int32_t index, float plain) const {
    return plugin_->parameter(index).toNormalized(plain);
}

void PluginAccess::displayText(int32_t index, float normalized, char* text, size_t size) const {
    plugin_->parameterTextOf(index, normalized, text, size);
}

// The text is first read as a plain value and then normalized. When the result is false,
// normalized is left untouched.
bool PluginAccess::valueFromText(int32_t index, const char* text, float& normalized) const {
    const Parameter& p = plugin_->parameter(index);
    float plain = 0.0f;
    // A switch is named by its own texts ("On", "Off") as well as by a number.
    if (p.kind == ParamKind::Boolean) {
        constexpr float kSteps[] = {0.0f, 1.0f};
        // Both positions are rendered with the parameter's own text and compared exactly, case
        // included. Text that matches neither goes on to fromText below.
        for (const float step : kSteps) {
            char shown[8];
            p.defaultText(step, shown, sizeof shown);
            if (std::strcmp(shown, text) == 0) {
                normalized = p.toNormalized(step);
                return true;
            }
        }
    }
    if (!p.fromText(text, plain)) {
        return false;
    }
    normalized = p.toNormalized(plain);
    return true;
}

int32_t PluginAccess::numPrograms() const {
    return plugin_->numPrograms();
}

const char* PluginAccess::programName(int32_t index) const {
    const char* name = plugin_->programName(index);
    // Callers get an empty text instead of null, which matters for code such as toUtf16 that reads
    // its source without a null check.
    return name != nullptr ? name : "";
}

int32_t PluginAccess::currentProgram() const {
    return plugin_->currentProgram();
}

void PluginAccess::setProgram(int32_t index) {
    plugin_->setProgram(index);
}

void PluginAccess::saveState(const uint8_t*& data, size_t& size) {
    const StateChunk chunk = plugin_->saveState();
    data = chunk.data;
    size = chunk.size;
}

bool PluginAccess::loadState(const uint8_t* data, size_t size) {
    return plugin_->loadState(data, size);
}

int32_t PluginAccess::latency() const {
    return plugin_->latency();
}

int32_t PluginAccess::tail() const {
    return plugin_->tailSize();
}

void PluginAccess::setSampleRate(double rate) {
    plugin_->setSampleRate(rate);
}

void PluginAccess::setMaxBlockSize(int32_t frames) {
    plugin_->setMaxBlockSize(frames);
}

void PluginAccess::activate() {
    plugin_->activate();
}

// Plugin::runBlock reads the transport and sends outgoing MIDI through its host link, and skips
// both when that link is null.
void PluginAccess::linkHost(HostLink* link) {
    plugin_->linkHost(link);
}

// Plugin::runBlock takes the channel counts from the description, not from the caller. The check
// for two inputs and two outputs in create() is therefore what makes arrays of two channel
// pointers long enough. It returns at once, leaving the outputs unwritten, when frames is below 1.
void PluginAccess::runBlock(float** inputs, float** outputs, int32_t frames) {
    plugin_->runBlock(inputs, outputs, frames);
}

} // namespace qvx::vst3
