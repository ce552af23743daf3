// The CLAP edition's view of the plug-in object, over the framework's Plugin.
#include "formats/clap/PluginFace.h"

#include "framework/NumberText.h"
#include "framework/Plugin.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace qvx::clap {
namespace {

bool steppedKind(ParamKind kind) {
    return kind != ParamKind::Continuous;
}

// Within lower..upper; a stepped value is cut to a whole number first, as CLAP hosts
// read stepped values.
double limited(const Parameter& p, double plain) {
    // Truncation goes toward zero and comes before the limits: in a range of 0 to 3, 2.9 becomes
    // 2, 3.7 becomes 3 and -0.4 becomes 0.
    if (steppedKind(p.kind)) {
        plain = std::trunc(plain);
    }
    // The bounds are put in order first, as a parameter may run downwards: minValue 10 with
    // maxValue 0 gives lower 0 and upper 10.
    const double lower = p.minValue < p.maxValue ? p.minValue : p.maxValue;
    const double upper = p.minValue < p.maxValue ? p.maxValue : p.minValue;
    // A NaN fails both comparisons and would come out unchanged, so callers test for it
    // beforehand.
    return plain > upper ? upper : (plain < lower ? lower : plain);
}

// Needs size >= 1, since size - 1 would wrap at zero. A longer source is cut to leave room for the
// terminator: with size 4, "12.5" becomes "12.".
void copyText(char* text, size_t size, const std::string& source) {
    const size_t n = source.size() < size - 1 ? source.size() : size - 1;
    std::memcpy(text, source.data(), n);
    text[n] = '\0';
}

} // namespace

PluginFace::~PluginFace() {
    delete plugin_;
}

bool PluginFace::readIdentity(IdentityFacts& identity) {
    Plugin* plugin = createPlugin();
    if (plugin == nullptr) {
        return false;
    }
    identity.name = plugin->effectName;
    identity.vendor = plugin->vendorName;
    identity.clapId = plugin->clapId;
    identity.features = plugin->clapFeatures;
    identity.version = plugin->version;
    delete plugin;
    return true;
}

// Must succeed before any other non-static method runs, as they use plugin_ unchecked. Call it
// once per face: a second call would replace the pointer without deleting the first object.
bool PluginFace::create() {
    plugin_ = createPlugin();
    return plugin_ != nullptr;
}

int32_t PluginFace::numParameters() const {
    return plugin_->numParameters();
}

int32_t PluginFace::numInputs() const {
    return plugin_->numInputs;
}

int32_t PluginFace::numOutputs() const {
    return plugin_->numOutputs;
}

uint32_t PluginFace::latency() const {
    // A negative delay is reported as 0; cast directly, -1 would become 4294967295.
    return plugin_->initialDelay > 0 ? static_cast<uint32_t>(plugin_->initialDelay) : 0u;
}

uint32_t PluginFace::tail() const {
    return plugin_->tailSize > 0 ? static_cast<uint32_t>(plugin_->tailSize) : 0u;
}

ParameterFacts PluginFace::parameter(int32_t index) const {
    const Parameter& p = plugin_->parameters[static_cast<size_t>(index)];
    ParameterFacts facts;
    facts.name = p.name.c_str();
    facts.minValue = p.minValue;
    facts.maxValue = p.maxValue;
    facts.defaultValue = p.defaultValue;
    facts.stepped = steppedKind(p.kind);
    facts.automatable = p.automatable;
    facts.role = p.role == ParamRole::Bypass  ? Role::Bypass
                 : p.role == ParamRole::Meter ? Role::Meter
                                              : Role::Ordinary;
    return facts;
}

double PluginFace::plainValue(int32_t index) const {
    return plugin_->parameters[static_cast<size_t>(index)].toPlain(
        plugin_->getParameterNormalized(index));
}

void PluginFace::setPlainValue(int32_t index, double plain) {
    const Parameter& p = plugin_->parameters[static_cast<size_t>(index)];
    // Has to come before limited(), which lets a NaN through to the value cell.
    if (std::isnan(plain)) {
        return;
    }
    plugin_->setParameterPlain(index, static_cast<float>(limited(p, plain)));
}

void PluginFace::valueText(int32_t index, double plain, char* text, size_t size) {
    const Parameter& p = plugin_->parameters[static_cast<size_t>(index)];
    // The value as the plug-in would hold it: through its own mapping and back.
    const float held = std::isnan(plain)
                           ? p.toPlain(p.toNormalized(p.defaultValue))
                           : p.toPlain(p.toNormalized(static_cast<float>(limited(p, plain))));
    std::string shown;
    // The plug-in names a switch's or a list's setting from its value cell; the text of a
    // given step is the parameter's own text of it.
    if (steppedKind(p.kind) || !plugin_->formatParameterValue(index, shown, held)) {
        shown = p.defaultText(held);
    }
    copyText(text, size, shown);
}

bool PluginFace::textValue(int32_t index, const char* text, double& plain) const {
    const Parameter& p = plugin_->parameters[static_cast<size_t>(index)];
    if (std::strlen(text) > kMaxNumberTextChars) {
        return false;
    }
    if (steppedKind(p.kind)) {
        // Steps are tried upwards from minValue, so if two share a text the lower one wins.
        for (int32_t step = static_cast<int32_t>(p.minValue);
             step <= static_cast<int32_t>(p.maxValue); ++step) {
            if (p.defaultText(static_cast<float>(step)) == text) {
                plain = step;
                return true;
            }
        }
        if (p.kind == ParamKind::Choice) {
            return false; // a list takes only its own names
        }
    }
    // Stepped kinds other than Choice also get here when no step's text matched, so a typed "1"
    // can still set a switch. The number isn't limited to the parameter's range: 250 for a range
    // of 0 to 100 is returned as 250, and setPlainValue limits it when it is stored.
    double number = 0.0;
    if (!parseNumberText(text, number) || std::isnan(number)) {
        return false;
    }
    // Plain values are stored as float, so a larger number, such as 1e39 or infinity, is brought
    // to the largest finite float.
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    plain = number > kFloatMax ? kFloatMax : (number < -kFloatMax ? -kFloatMax : number);
    return true;
}

// The rate and block size are set first, so both are in place when activate runs.
void PluginFace::prepare(double sampleRate, int32_t maxFrames) {
    plugin_->setSampleRate(sampleRate);
    plugin_->setMaxBlockSize(maxFrames);
    plugin_->activate();
}

void PluginFace::requestReset() {
    plugin_->requestReset();
}

void PluginFace::run(float** inputs, float** outputs, int32_t frames) {
    plugin_->runBlock(inputs, outputs, frames);
}

bool PluginFace::saveState(const uint8_t*& data, size_t& size) {
    // Held by reference because data points into the plug-in's own vector; a local copy would be
    // destroyed on return and leave data dangling.
    const std::vector<uint8_t>& chunk = plugin_->saveState();
    data = chunk.data();
    size = chunk.size();
    return !chunk.empty();
}

bool PluginFace::loadState(const uint8_t* data, size_t size) {
    return plugin_->loadState(data, size);
}

} // namespace qvx::clap
