// The plug-ins one library carries: for each, its description and its factory. Every edition's
// factory reads this list (LV2's lv2_descriptor(index), VST 3's classes, CLAP's plug-in
// factory); a VST 2.x library carries one entry of it. Constant data, defined once per
// library, so listing the plug-ins allocates nothing and needs no instance.
#pragma once

#include "framework/Description.h"

#include <cstdint>

namespace qvx {

class Plugin;

// Most plug-ins one library carries: the bound of the editions' fixed descriptor tables.
constexpr int32_t kMaxPluginsPerLibrary = 8;

struct PluginEntry {
    // The plug-in's constant description.
    const PluginDescription& (*describe)() = nullptr;
    // A new instance of the plug-in, or null when none can be made (no memory).
    Plugin* (*create)() = nullptr;
};

struct PluginList {
    const PluginEntry* entries = nullptr;
    int32_t count = 0;

    // The entry at index, or null outside the list.
    const PluginEntry* at(int32_t index) const {
        return index >= 0 && index < count && index < kMaxPluginsPerLibrary ? &entries[index]
                                                                            : nullptr;
    }
    // How many entries the editions serve: the list, within their tables' bound.
    int32_t size() const {
        return count < 0 ? 0 : (count < kMaxPluginsPerLibrary ? count : kMaxPluginsPerLibrary);
    }
};

// Defined once in each plug-in library (the de-esser's library lists Quessa).
const PluginList& libraryPlugins();

} // namespace qvx
