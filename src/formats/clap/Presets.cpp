// The library's programs as CLAP presets. One provider lists them: its id is the first
// plug-in's CLAP id with ".programs" after it, its name the first plug-in's name with
// " programs", its vendor the first plug-in's vendor. It declares one location, inside the
// plug-in (kind PLUGIN, no path), of factory content, and reports there each program once by
// its load key (its slug): under the name of its first appearance in the list, for every
// plug-in of the list that has a program with that key, in the order of the list and of each
// plug-in's programs. The texts are made when the library is loaded, into fixed storage; the
// one allocation is the provider object a host asks for, and without memory it gets none.
#include "formats/clap/Presets.h"

#include "formats/clap/Entry.h"

#include "framework/Description.h"
#include "framework/PluginList.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace qvx::clap {
namespace {

// Room for the provider's id and name, with their terminating zero.
constexpr size_t kTextBytes = 256;

bool usableText(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// How many programs the description offers: none when it has no table of them.
int32_t programCount(const PluginDescription& d) {
    return d.programs != nullptr && d.numPrograms > 0 ? d.numPrograms : 0;
}

// Appends `text` to `out` (kTextBytes of room, `used` of them taken); false when it does
// not fit whole.
bool append(char* out, size_t& used, const char* text) {
    const size_t length = std::strlen(text);
    if (length >= kTextBytes - used) {
        return false;
    }
    std::memcpy(out + used, text, length + 1);
    used += length;
    return true;
}

// The provider's texts, made once from the list.
struct ProviderTexts {
    char id[kTextBytes] = {};
    char name[kTextBytes] = {};
    const char* vendor = nullptr;
    // Some plug-in of the list has programs, and the texts fit: the factory offers the
    // provider.
    bool offered = false;
};

ProviderTexts describeProvider() {
    ProviderTexts texts;
    const PluginList& plugins = libraryPlugins();
    bool anyPrograms = false;
    for (int32_t k = 0; k < plugins.size(); ++k) {
        anyPrograms = anyPrograms || programCount(plugins.at(k)->describe()) > 0;
    }
    if (!anyPrograms) {
        return texts;
    }
    const PluginDescription& first = plugins.at(0)->describe();
    size_t idUsed = 0;
    size_t nameUsed = 0;
    texts.vendor = first.vendor;
    texts.offered = usableText(first.clap.id) && append(texts.id, idUsed, first.clap.id) &&
                    append(texts.id, idUsed, ".programs") && usableText(first.name) &&
                    append(texts.name, nameUsed, first.name) &&
                    append(texts.name, nameUsed, " programs");
    return texts;
}

const ProviderTexts kTexts = describeProvider();
const clap_preset_discovery_provider_descriptor_t kProviderDescriptor = {
    CLAP_VERSION_INIT, kTexts.id, kTexts.name, kTexts.vendor};

// ---- Programs --------------------------------------------------------------------------

// Whether a program before program `index` of entry `entry` (in an earlier entry, or
// earlier in the same one) has the load key `key`: each key is reported once.
bool reportedBefore(const PluginList& plugins, int32_t entry, int32_t index, const char* key) {
    for (int32_t k = 0; k < entry; ++k) {
        if (programOfLoadKey(plugins.at(k)->describe(), key) >= 0) {
            return true;
        }
    }
    const int32_t first = programOfLoadKey(plugins.at(entry)->describe(), key);
    return first >= 0 && first < index;
}

// Every plug-in of the list with a program of load key `key`, as the receiver's plug-in ids.
void reportPluginsOf(const clap_preset_discovery_metadata_receiver_t& receiver,
                     const PluginList& plugins, const char* key) {
    for (int32_t k = 0; k < plugins.size(); ++k) {
        const PluginDescription& d = plugins.at(k)->describe();
        if (usableText(d.clap.id) && programOfLoadKey(d, key) >= 0) {
            const clap_universal_plugin_id_t id = {"clap", d.clap.id};
            receiver.add_plugin_id(&receiver, &id);
        }
    }
}

// Reports each program once, until the receiver wants no more. The receiver's calls other
// than begin_preset are made only where the host filled them in.
void reportPrograms(const clap_preset_discovery_metadata_receiver_t& receiver) {
    const PluginList& plugins = libraryPlugins();
    for (int32_t k = 0; k < plugins.size(); ++k) {
        const PluginDescription& d = plugins.at(k)->describe();
        for (int32_t p = 0; p < programCount(d); ++p) {
            const Program& program = d.programs[p];
            if (!usableText(program.slug) || reportedBefore(plugins, k, p, program.slug)) {
                continue;
            }
            const char* name = program.name != nullptr ? program.name : program.slug;
            if (!receiver.begin_preset(&receiver, name, program.slug)) {
                return;
            }
            if (receiver.add_plugin_id != nullptr) {
                reportPluginsOf(receiver, plugins, program.slug);
            }
            if (receiver.set_flags != nullptr) {
                receiver.set_flags(&receiver, kClapPresetIsFactoryContent);
            }
        }
    }
}

// ---- Provider ----------------------------------------------------------------------------

struct Provider {
    clap_preset_discovery_provider_t record{};
    const clap_preset_discovery_indexer_t* indexer = nullptr;
};

Provider* providerOf(const clap_preset_discovery_provider_t* record) {
    return record != nullptr ? static_cast<Provider*>(record->provider_data) : nullptr;
}

bool initProvider(const clap_preset_discovery_provider_t* record) {
    const Provider* provider = providerOf(record);
    if (provider == nullptr || provider->indexer->declare_location == nullptr) {
        return false;
    }
    clap_preset_discovery_location_t location{};
    location.flags = kClapPresetIsFactoryContent;
    location.name = kTexts.name;
    location.kind = kClapPresetLocationPlugin;
    location.location = nullptr;
    return provider->indexer->declare_location(provider->indexer, &location);
}

void destroyProvider(const clap_preset_discovery_provider_t* record) {
    delete providerOf(record);
}

// The one location declared is inside the plug-in; asked about any other, the provider says
// so to the receiver and reports nothing.
bool getMetadata(const clap_preset_discovery_provider_t* record, uint32_t kind,
                 const char* location, const clap_preset_discovery_metadata_receiver_t* receiver) {
    if (providerOf(record) == nullptr || receiver == nullptr) {
        return false;
    }
    if (kind != kClapPresetLocationPlugin || location != nullptr) {
        if (receiver->on_error != nullptr) {
            receiver->on_error(receiver, 0,
                               "the programs are inside the plug-in: no other location");
        }
        return false;
    }
    if (receiver->begin_preset == nullptr) {
        return false;
    }
    reportPrograms(*receiver);
    return true;
}

const void* providerExtension(const clap_preset_discovery_provider_t*, const char*) {
    return nullptr;
}

// ---- Factory -----------------------------------------------------------------------------

uint32_t providerCount(const clap_preset_discovery_factory_t* factory) {
    return factory != nullptr && kTexts.offered && libraryInUse() ? 1 : 0;
}

const clap_preset_discovery_provider_descriptor_t*
providerDescriptor(const clap_preset_discovery_factory_t* factory, uint32_t index) {
    return index < providerCount(factory) ? &kProviderDescriptor : nullptr;
}

const clap_preset_discovery_provider_t*
createProvider(const clap_preset_discovery_factory_t* factory,
               const clap_preset_discovery_indexer_t* indexer, const char* providerId) {
    if (providerCount(factory) == 0 || indexer == nullptr || providerId == nullptr ||
        !clap_version_is_compatible(indexer->clap_version) ||
        std::strcmp(providerId, kTexts.id) != 0) {
        return nullptr;
    }
    auto* provider = new (std::nothrow) Provider();
    if (provider == nullptr) {
        return nullptr;
    }
    provider->indexer = indexer;
    clap_preset_discovery_provider_t& record = provider->record;
    record.desc = &kProviderDescriptor;
    record.provider_data = provider;
    record.init = &initProvider;
    record.destroy = &destroyProvider;
    record.get_metadata = &getMetadata;
    record.get_extension = &providerExtension;
    return &record;
}

const clap_preset_discovery_factory_t kFactory = {&providerCount, &providerDescriptor,
                                                  &createProvider};

} // namespace

const clap_preset_discovery_factory_t* presetDiscoveryFactory() {
    return &kFactory;
}

int32_t programOfLoadKey(const PluginDescription& description, const char* key) {
    if (key == nullptr) {
        return -1;
    }
    for (int32_t p = 0; p < programCount(description); ++p) {
        const char* slug = description.programs[p].slug;
        if (usableText(slug) && std::strcmp(slug, key) == 0) {
            return p;
        }
    }
    return -1;
}

} // namespace qvx::clap
