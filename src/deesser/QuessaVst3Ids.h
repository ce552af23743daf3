// Quessa's identity as a VST 3 host sees it: the class id of its one component (processor
// and controller in one object), the factory category and subcategories, and which
// parameters have a role beyond an ordinary control (the bypass and the meters). The VST 3
// edition reads these values here; the plug-in's own tables give everything else.
#pragma once

#include "deesser/Quessa.h"

#include <cstdint>

namespace quessa {

struct Vst3Identity {
    // Hosts remember the plug-in in their projects by this id: never change it.
    uint8_t classId[16];
    const char* category;
    const char* subCategories;
    // The parameter whose "on" means processing; VST 3 hosts see it as their bypass.
    int32_t bypassParameter;
    // The meters: parameters the plug-in writes itself, read-only for the host.
    int32_t firstMeter;
    int32_t numMeters;
};

inline constexpr Vst3Identity kVst3Identity = {
    {0x73, 0xF8, 0x17, 0xD0, 0xBE, 0x10, 0x8A, 0xCD, 0x80, 0x28, 0xF3, 0xD1, 0x3D, 0x98, 0xA3,
     0xA5},
    "Audio Module Class",
    "Fx|Dynamics",
    kPower,
    kGainRed,
    kNumParameters - kGainRed,
};

} // namespace quessa
