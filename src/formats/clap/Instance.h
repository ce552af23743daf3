// One CLAP plug-in instance: the plug-in record the host drives and its extensions.
#pragma once

#include "formats/clap/ClapAbi.h"

namespace qvx {
struct PluginEntry;
}

namespace qvx::clap {

// A new instance of the list's `entry` for `host`, described by `descriptor` (which must
// outlive it); null without memory. The host destroys it through the record's destroy.
const clap_plugin_t* createInstance(const clap_host_t* host,
                                    const clap_plugin_descriptor_t* descriptor,
                                    const PluginEntry& entry);

} // namespace qvx::clap
