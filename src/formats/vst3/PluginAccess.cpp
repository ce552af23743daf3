// The VST 3 edition's use of the plug-in object, in one place (see PluginAccess.h).
#include "formats/vst3/PluginAccess.h"

#include "deesser/QuessaVst3Ids.h"
#include "framework/NumberText.h"
#include "framework/Plugin.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace qvx::vst3 {
namespace {

void copyText(char* text, size_t size, const char* source) {
    std::snprintf(text, size, "%s", source);
}

ParameterRole roleOf(int32_t index) {
    const quessa::Vst3Identity& id = quessa::kVst3Identity;
    if (index == id.bypassParameter) {
        return ParameterRole::Bypass;
    }
    if (index >= id.firstMeter && index < id.firstMeter + id.numMeters) {
        return ParameterRole::Meter;
    }
    return ParameterRole::Ordinary;
}

} // namespace

const uint8_t* classId() {
    return quessa::kVst3Identity.classId;
}

bool readIdentity(Identity& identity) {
    Plugin* plugin = createPlugin();
    if (plugin == nullptr) {
        return false;
    }
    identity.classId = classId();
    identity.category = quessa::kVst3Identity.category;
    identity.subCategories = quessa::kVst3Identity.subCategories;
    copyText(identity.name, sizeof identity.name, plugin->effectName);
    copyText(identity.vendor, sizeof identity.vendor, plugin->vendorName);
    // The plug-in's version number holds major, minor and patch as 1000s, 100s and the rest.
    const int32_t v = plugin->version;
    std::snprintf(identity.version, sizeof identity.version, "%d.%d.%d", v / 1000, v / 100 % 10,
                  v % 100);
    delete plugin;
    return true;
}

PluginAccess::~PluginAccess() {
    delete plugin_;
}

bool PluginAccess::create() {
    plugin_ = createPlugin();
    if (plugin_ == nullptr) {
        return false;
    }
    // The edition offers one stereo input and one stereo output bus.
    return plugin_->numInputs == 2 && plugin_->numOutputs == 2;
}

int32_t PluginAccess::numParameters() const {
    return plugin_->numParameters();
}

ParameterFacts PluginAccess::facts(int32_t index) const {
    const Parameter& p = plugin_->parameters[static_cast<size_t>(index)];
    ParameterFacts facts;
    facts.name = p.name.c_str();
    facts.unit = p.unit.c_str();
    facts.automatable = p.automatable;
    facts.role = roleOf(index);
    switch (p.kind) {
    case ParamKind::Continuous:
        break;
    case ParamKind::Integer:
        facts.stepCount = static_cast<int32_t>(p.maxValue - p.minValue);
        break;
    case ParamKind::Boolean:
        facts.stepCount = 1;
        break;
    case ParamKind::Choice:
        facts.stepCount = p.choices.empty() ? 0 : static_cast<int32_t>(p.choices.size()) - 1;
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
    const Parameter& p = plugin_->parameters[static_cast<size_t>(index)];
    return p.toNormalized(p.defaultValue);
}

float PluginAccess::toPlain(int32_t index, float normalized) const {
    return plugin_->parameters[static_cast<size_t>(index)].toPlain(normalized);
}

float PluginAccess::toNormalized(int32_t index, float plain) const {
    return plugin_->parameters[static_cast<size_t>(index)].toNormalized(plain);
}

void PluginAccess::displayText(int32_t index, float normalized, char* text, size_t size) const {
    const Parameter& p = plugin_->parameters[static_cast<size_t>(index)];
    const float plain = p.toPlain(normalized);
    std::string shown;
    // The plug-in names the step its value cell holds; a host asks for the text of any
    // value, so switches and lists are named by the step of that value.
    const bool stepped = p.kind == ParamKind::Boolean || p.kind == ParamKind::Choice;
    if (stepped || !plugin_->formatParameterValue(index, shown, plain)) {
        shown = p.defaultText(plain);
    }
    copyText(text, size, shown.c_str());
}

bool PluginAccess::valueFromText(int32_t index, const char* text, float& normalized) const {
    if (std::strlen(text) > kMaxNumberTextChars) {
        return false;
    }
    const Parameter& p = plugin_->parameters[static_cast<size_t>(index)];
    if (p.kind == ParamKind::Choice) {
        for (size_t k = 0; k < p.choices.size(); ++k) {
            if (p.choices[k] == text) {
                normalized = p.toNormalized(static_cast<float>(k));
                return true;
            }
        }
        return false;
    }
    if (p.kind == ParamKind::Boolean) {
        for (float plain : {0.0f, 1.0f}) {
            if (p.defaultText(plain) == text) {
                normalized = p.toNormalized(plain);
                return true;
            }
        }
    }
    double number = 0.0;
    // "nan" is no value a parameter can take; a number beyond the float range ends at the
    // parameter's bound like any other out-of-range number.
    if (!parseNumberText(text, number) || number != number) {
        return false;
    }
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    const double limited =
        number > kFloatMax ? kFloatMax : (number < -kFloatMax ? -kFloatMax : number);
    normalized = p.toNormalized(static_cast<float>(limited));
    return true;
}

int32_t PluginAccess::numPrograms() const {
    return plugin_->numPrograms();
}

const char* PluginAccess::programName(int32_t index) const {
    return plugin_->programs[static_cast<size_t>(index)].name.c_str();
}

int32_t PluginAccess::currentProgram() const {
    return plugin_->currentProgram;
}

void PluginAccess::setProgram(int32_t index) {
    plugin_->setProgram(index);
}

void PluginAccess::saveState(const uint8_t*& data, size_t& size) {
    const std::vector<uint8_t>& chunk = plugin_->saveState();
    data = chunk.data();
    size = chunk.size();
}

bool PluginAccess::loadState(const uint8_t* data, size_t size) {
    return plugin_->loadState(data, size);
}

int32_t PluginAccess::latency() const {
    return plugin_->initialDelay;
}

int32_t PluginAccess::tail() const {
    return plugin_->tailSize;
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

void PluginAccess::linkHost(HostLink* link) {
    plugin_->linkHost(link);
}

void PluginAccess::runBlock(float** inputs, float** outputs, int32_t frames) {
    plugin_->runBlock(inputs, outputs, frames);
}

} // namespace qvx::vst3
