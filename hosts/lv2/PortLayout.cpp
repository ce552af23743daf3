/*
 * Derives port counts and control input numbers from a plug-in description; both functions sort
 * parameters with the same meter test, so their numbering agrees.
 */
#include "lv2/PortLayout.h"

namespace lv2host {

namespace {

bool isMeter(const qvx::PluginDescription& d, int32_t parameter) {
    return d.parameters[parameter].role == qvx::ParamRole::Meter;
}

} // namespace

PortLayout layoutOf(const qvx::PluginDescription& d) {
    PortLayout layout;
    layout.audioInputs = d.numInputs > 0 ? static_cast<uint32_t>(d.numInputs) : 0;
    layout.audioOutputs = d.numOutputs > 0 ? static_cast<uint32_t>(d.numOutputs) : 0;
    for (int32_t i = 0; i < d.numParameters; ++i) {
        ++(isMeter(d, i) ? layout.meters : layout.controlInputs);
    }
    return layout;
}

int32_t controlInputOf(const qvx::PluginDescription& d, int32_t parameter) {
    if (parameter < 0 || parameter >= d.numParameters || isMeter(d, parameter)) {
        return -1;
    }
    // Counts the parameters before this one that are not meters: if only parameter 1 is a meter,
    // parameter 2 gets input 1.
    int32_t input = 0;
    for (int32_t i = 0; i < parameter; ++i) {
        input += isMeter(d, i) ? 0 : 1;
    }
    return input;
}

} // namespace lv2host
