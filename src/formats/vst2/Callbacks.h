// The effect record's callbacks other than the dispatcher: parameter access in
// normalized form and the audio block. Each one checks the record's object and
// forwards to the plug-in; none lets an exception reach the host.
#pragma once

#include "formats/vst2/vst2.h"
#include "framework/Plugin.h"

#include <cstdint>

namespace qvx::vst2 {

// The plug-in object behind an effect record, or null.
inline Plugin* pluginOf(::vst2::AEffect* effect) noexcept {
    return effect != nullptr ? static_cast<Plugin*>(effect->object) : nullptr;
}

void setParameter(::vst2::AEffect* effect, int32_t index, float value) noexcept;
float getParameter(::vst2::AEffect* effect, int32_t index) noexcept;
void processReplacing(::vst2::AEffect* effect, float** inputs, float** outputs,
                      int32_t sampleFrames) noexcept;

} // namespace qvx::vst2
