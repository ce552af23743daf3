// The CLAP edition's library: the entry record clap_entry, its plug-in factory with the
// plug-ins of the library's list and its preset-discovery factory with their programs
// (Presets.cpp). CLAP hands a plug-in's descriptor out before any instance exists; the
// library's descriptors are constants made from the plug-ins' descriptions when the library
// is loaded (only pointers to the descriptions' constant texts, no allocation). The one
// thing that changes is how many init calls deinit has not yet matched: the factories
// answer only between them.
#include "formats/clap/Entry.h"

#include "formats/clap/ClapAbi.h"
#include "formats/clap/Instance.h"
#include "formats/clap/PresetAbi.h"
#include "formats/clap/Presets.h"

#include "framework/Description.h"
#include "framework/PluginList.h"

#include <atomic>
#include <cstring>

namespace qvx::clap {
namespace {

// The descriptor hosts index a plug-in by. CLAP's record takes the feature list without
// const on its words; the host only reads it.
clap_plugin_descriptor_t descriptorOf(const PluginDescription& d) {
    clap_plugin_descriptor_t descriptor{};
    descriptor.clap_version = CLAP_VERSION;
    descriptor.id = d.clap.id;
    descriptor.name = d.name;
    descriptor.vendor = d.vendor;
    descriptor.url = "";
    descriptor.manual_url = "";
    descriptor.support_url = "";
    descriptor.version = d.versionText;
    descriptor.description = d.summary;
    descriptor.features = const_cast<const char**>(d.clap.features);
    return descriptor;
}

// One descriptor per plug-in of the list, in its order.
struct Descriptors {
    clap_plugin_descriptor_t records[kMaxPluginsPerLibrary] = {};
    uint32_t count = 0;
};

Descriptors describeAll() {
    Descriptors table;
    const PluginList& plugins = libraryPlugins();
    for (int32_t k = 0; k < plugins.size(); ++k) {
        table.records[k] = descriptorOf(plugins.at(k)->describe());
    }
    table.count = static_cast<uint32_t>(plugins.size());
    return table;
}

const Descriptors kDescriptors = describeAll();

// init calls not yet matched by deinit. Entry calls may come from any thread.
std::atomic<uint32_t> users{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the init count needs no lock");

// A plug-in with a CLAP id and a terminated feature list: what CLAP hosts need to list it.
bool describedForClap(const PluginDescription& d) {
    const ClapIdentity& clap = d.clap;
    return clap.id != nullptr && clap.id[0] != '\0' && clap.features != nullptr &&
           clap.numFeatures >= 0 && clap.features[clap.numFeatures] == nullptr;
}

// Every plug-in of the list is described for CLAP hosts, and there is one at least.
bool everyPluginDescribed() {
    const PluginList& plugins = libraryPlugins();
    for (int32_t k = 0; k < plugins.size(); ++k) {
        if (!describedForClap(plugins.at(k)->describe())) {
            return false;
        }
    }
    return plugins.size() > 0;
}

// ---- Factory ---------------------------------------------------------------------------

uint32_t pluginCount(const clap_plugin_factory_t* factory) {
    return factory != nullptr && libraryInUse() ? kDescriptors.count : 0;
}

const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t* factory,
                                                 uint32_t index) {
    return index < pluginCount(factory) ? &kDescriptors.records[index] : nullptr;
}

const clap_plugin_t* createPlugin(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                  const char* pluginId) {
    if (pluginCount(factory) == 0 || host == nullptr || pluginId == nullptr ||
        !clap_version_is_compatible(host->clap_version)) {
        return nullptr;
    }
    for (uint32_t k = 0; k < kDescriptors.count; ++k) {
        if (std::strcmp(pluginId, kDescriptors.records[k].id) == 0) {
            return createInstance(host, &kDescriptors.records[k],
                                  *libraryPlugins().at(static_cast<int32_t>(k)));
        }
    }
    return nullptr;
}

const clap_plugin_factory_t kFactory = {&pluginCount, &pluginDescriptor, &createPlugin};

// ---- Entry -----------------------------------------------------------------------------

bool init(const char*) {
    if (!everyPluginDescribed()) {
        return false;
    }
    users.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void deinit() {
    // One deinit too many changes nothing.
    uint32_t count = users.load(std::memory_order_acquire);
    while (count > 0 && !users.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
}

// The plug-in factory, and the preset-discovery factory under its id and its older one.
const void* getFactory(const char* factoryId) {
    if (!libraryInUse() || factoryId == nullptr) {
        return nullptr;
    }
    const auto is = [factoryId](const char* id) { return std::strcmp(factoryId, id) == 0; };
    if (is(CLAP_PLUGIN_FACTORY_ID)) {
        return &kFactory;
    }
    if (is(kClapPresetDiscoveryFactoryId) || is(kClapPresetDiscoveryFactoryIdDraft)) {
        return presetDiscoveryFactory();
    }
    return nullptr;
}

} // namespace

bool libraryInUse() {
    return users.load(std::memory_order_acquire) > 0;
}

} // namespace qvx::clap

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION_INIT,
    &qvx::clap::init,
    &qvx::clap::deinit,
    &qvx::clap::getFactory,
};
