// The VST 3 edition's one component: processor and edit controller in one object, with the
// plug-in's programs as a program list of its root unit.
#pragma once

#include "formats/vst3/Interfaces.h"

namespace qvx {
struct PluginEntry;
}

namespace qvx::vst3 {

// Builds a component of the list's entry and answers it as the interface iid (kNoInterface,
// and *object null, for an interface it lacks; kOutOfMemory when it cannot be built).
v3_result createComponent(const PluginEntry& entry, const v3_tuid iid, void** object);

} // namespace qvx::vst3
