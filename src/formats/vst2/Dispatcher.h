// The effect record's dispatcher: every control request of the host arrives
// here as an opcode and is answered by one small function per opcode.
#pragma once

#include "formats/vst2/vst2.h"

#include <cstdint>

namespace qvx::vst2 {

// VST version this plug-in implements (effGetVstVersion).
constexpr intptr_t kVstVersion = 2400;

// MIDI channels announced for each direction that carries MIDI.
constexpr intptr_t kMidiChannels = 16;

intptr_t dispatcher(::vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                    void* ptr, float opt) noexcept;

} // namespace qvx::vst2
