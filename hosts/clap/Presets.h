// A CLAP library's presets as a host's indexer finds them: the preset-discovery factory's
// providers, what each declares through the indexer (locations, file types, sound packs) and
// what it reports of each location through a metadata receiver (each preset's name, load
// key, plug-in ids and flags). The indexer and the receiver record every call, so tests can
// also drive a provider themselves.
#pragma once

#include "clap/Library.h"
#include "formats/clap/PresetAbi.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace claphost {

struct PluginId {
    std::string abi;
    std::string id;
    bool operator==(const PluginId& other) const { return abi == other.abi && id == other.id; }
};

struct PresetLocation {
    uint32_t flags = 0;
    std::string name;
    uint32_t kind = 0;
    std::optional<std::string> location; // none: a null location (presets inside the plug-in)
};

struct Preset {
    std::string name;
    std::string key;
    std::vector<PluginId> plugins;
    uint32_t flags = 0;
    size_t location = 0; // the index of its location in the provider's list
};

// The host's indexer: records what a provider declares. The provider must not outlive it.
class Indexer {
public:
    Indexer();
    Indexer(const Indexer&) = delete;
    Indexer& operator=(const Indexer&) = delete;

    const clap_preset_discovery_indexer_t* record() const { return &record_; }

    std::vector<PresetLocation> locations;
    int filetypes = 0;
    int soundpacks = 0;

private:
    static bool declareFiletype(const clap_preset_discovery_indexer_t* indexer,
                                const clap_preset_discovery_filetype_t* filetype);
    static bool declareLocation(const clap_preset_discovery_indexer_t* indexer,
                                const clap_preset_discovery_location_t* location);
    static bool declareSoundpack(const clap_preset_discovery_indexer_t* indexer,
                                 const clap_preset_discovery_soundpack_t* soundpack);
    static const void* extension(const clap_preset_discovery_indexer_t* indexer, const char* id);

    clap_preset_discovery_indexer_t record_{};
};

// The host's metadata receiver for one get_metadata call: records each preset reported. It
// takes `accept` presets; to the next begin_preset it answers false.
class Receiver {
public:
    explicit Receiver(size_t accept = SIZE_MAX, size_t location = 0);
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    const clap_preset_discovery_metadata_receiver_t* record() const { return &record_; }

    std::vector<Preset> presets;     // the presets taken
    std::vector<std::string> errors; // what on_error said
    size_t begun = 0;                // begin_preset calls, the refused one too
    // Calls about a preset that no taken begin_preset started: before the first, or after
    // begin_preset answered false.
    size_t strayCalls = 0;

private:
    Preset* current();
    static Receiver& of(const clap_preset_discovery_metadata_receiver_t* receiver);
    static void onError(const clap_preset_discovery_metadata_receiver_t* receiver, int32_t osError,
                        const char* message);
    static bool beginPreset(const clap_preset_discovery_metadata_receiver_t* receiver,
                            const char* name, const char* key);
    static void addPluginId(const clap_preset_discovery_metadata_receiver_t* receiver,
                            const clap_universal_plugin_id_t* id);
    static void setFlags(const clap_preset_discovery_metadata_receiver_t* receiver, uint32_t flags);
    static void other(const clap_preset_discovery_metadata_receiver_t* receiver);

    size_t accept_;
    size_t location_;
    bool refused_ = false;
    clap_preset_discovery_metadata_receiver_t record_{};
};

// One provider of the factory: its descriptor, what it declared and the presets of each of
// its locations.
struct ProviderListing {
    std::string id;
    std::string name;
    std::string vendor;
    bool created = false;
    bool initialised = false;
    std::vector<PresetLocation> locations;
    std::vector<bool> listed; // get_metadata's answer, per location
    std::vector<Preset> presets;
    std::vector<std::string> errors;
};

struct PresetListing {
    std::vector<ProviderListing> providers;
    // Why no providers could be listed (the library has no such factory); empty otherwise.
    std::string problem;
};

// Lists every provider of the library's preset-discovery factory (asked for by `factoryId`)
// as an indexing host does: create, init, get_metadata for each declared location, destroy.
PresetListing listPresets(const Library& library,
                          const char* factoryId = kClapPresetDiscoveryFactoryId);

} // namespace claphost
