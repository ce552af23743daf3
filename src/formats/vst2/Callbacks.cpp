#include "formats/vst2/Callbacks.h"

namespace qvx::vst2 {

void setParameter(::vst2::AEffect* effect, int32_t index, float value) noexcept {
    Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr || index < 0) {
        return;
    }
    // VST 2.x hosts may write every parameter, meters included (HostWrites::Every), as they
    // always could: the plug-in's next reading overwrites a meter.
    plugin->setParameterNormalized(index, value);
}

float getParameter(::vst2::AEffect* effect, int32_t index) noexcept {
    Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr || index < 0) {
        return 0.0f;
    }
    return plugin->getParameterNormalized(index);
}

void processReplacing(::vst2::AEffect* effect, float** inputs, float** outputs,
                      int32_t sampleFrames) noexcept {
    Plugin* plugin = pluginOf(effect);
    // Without an output array there is nowhere to write the block: ignore it
    // like a block without frames.
    if (plugin == nullptr || sampleFrames < 1 || outputs == nullptr) {
        return;
    }
    plugin->runBlock(inputs, outputs, sampleFrames);
}

} // namespace qvx::vst2
