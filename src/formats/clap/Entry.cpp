// The CLAP edition's library: the entry record clap_entry and its plug-in factory with
// the one plug-in. CLAP hands a plug-in's descriptor out before any instance exists, so
// the library keeps one record for it: written by the entry's init from the plug-in's
// identity and cleared by the last deinit.
#include "formats/clap/ClapAbi.h"
#include "formats/clap/Instance.h"
#include "formats/clap/PluginFace.h"

#include <cstdio>
#include <cstring>

namespace qvx::clap {
namespace {

struct Library {
    uint32_t users = 0; // init calls not yet matched by deinit
    clap_plugin_descriptor_t descriptor{};
    char version[24] = {};
};

// The library's one piece of state; zero until the host calls init.
Library library;

bool fillDescriptor() {
    IdentityFacts identity;
    if (!PluginFace::readIdentity(identity) || identity.clapId == nullptr ||
        identity.clapId[0] == '\0' || identity.features == nullptr) {
        return false;
    }
    const int32_t v = identity.version;
    std::snprintf(library.version, sizeof library.version, "%d.%d.%d", v / 1000, v / 100 % 10,
                  v % 100);
    clap_plugin_descriptor_t& d = library.descriptor;
    d.clap_version = CLAP_VERSION;
    d.id = identity.clapId;
    d.name = identity.name;
    d.vendor = identity.vendor;
    d.url = "";
    d.manual_url = "";
    d.support_url = "";
    d.version = library.version;
    d.description = "";
    d.features = const_cast<const char**>(identity.features);
    return true;
}

// ---- Factory ---------------------------------------------------------------------------

uint32_t pluginCount(const clap_plugin_factory_t* factory) {
    return factory != nullptr && library.users > 0 ? 1 : 0;
}

const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t* factory,
                                                 uint32_t index) {
    return index < pluginCount(factory) ? &library.descriptor : nullptr;
}

const clap_plugin_t* createPlugin(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                  const char* pluginId) {
    if (pluginCount(factory) == 0 || host == nullptr || pluginId == nullptr ||
        std::strcmp(pluginId, library.descriptor.id) != 0 ||
        !clap_version_is_compatible(host->clap_version)) {
        return nullptr;
    }
    return createInstance(host, &library.descriptor);
}

const clap_plugin_factory_t kFactory = {&pluginCount, &pluginDescriptor, &createPlugin};

// ---- Entry -----------------------------------------------------------------------------

bool init(const char*) {
    if (library.users == 0 && !fillDescriptor()) {
        return false;
    }
    ++library.users;
    return true;
}

void deinit() {
    if (library.users > 0 && --library.users == 0) {
        library = Library();
    }
}

const void* getFactory(const char* factoryId) {
    if (library.users == 0 || factoryId == nullptr ||
        std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) != 0) {
        return nullptr;
    }
    return &kFactory;
}

} // namespace
} // namespace qvx::clap

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION_INIT,
    &qvx::clap::init,
    &qvx::clap::deinit,
    &qvx::clap::getFactory,
};
