// The library's programs as CLAP presets: the preset-discovery factory hosts list them
// through, and the load key that names each. A program's load key is its slug (as in the
// LV2 presets' URIs); hosts store it in their projects, so it never changes once released.
#pragma once

#include "formats/clap/PresetAbi.h"

#include <cstdint>

namespace qvx {
struct PluginDescription;
}

namespace qvx::clap {

// The factory with one provider of the programs of every plug-in in the library's list. Its
// calls answer only while the library is in use (libraryInUse).
const clap_preset_discovery_factory_t* presetDiscoveryFactory();

// The index of the program of `description` whose load key is `key`, or -1 when none has it
// (or `key` is null). No allocation.
int32_t programOfLoadKey(const PluginDescription& description, const char* key);

} // namespace qvx::clap
