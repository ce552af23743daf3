// The CLAP records for presets that Debian's CLAP headers (CLAP 1.1) leave out: the
// preset-discovery factory with its provider, indexer and metadata receiver, through which
// a host lists the presets a library offers without making an instance, and the preset-load
// extensions of the plug-in and of the host, through which one of them is applied. Declared
// here field for field, in CLAP's C layout; sizes and offsets are checked below for the
// 64-bit machines (x86-64, arm64) and the 32-bit one (armhf, whose ABI aligns a 64-bit
// integer to 8 bytes), so a slip stops the build.
#pragma once

#include "formats/clap/ClapAbi.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// The factory, from clap_plugin_entry.get_factory; hosts of CLAP 1.1 ask for the older id.
static constexpr const char kClapPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";
static constexpr const char kClapPresetDiscoveryFactoryIdDraft[] =
    "clap.preset-discovery-factory/draft-2";
// The preset-load extension, from clap_plugin.get_extension and clap_host.get_extension.
static constexpr const char kClapExtPresetLoad[] = "clap.preset-load/2";
static constexpr const char kClapExtPresetLoadDraft[] = "clap.preset-load.draft/2";

// Where presets live: in files (the location is a path) or inside the plug-in (no location,
// a null pointer).
static constexpr uint32_t kClapPresetLocationFile = 0;
static constexpr uint32_t kClapPresetLocationPlugin = 1;

// What a preset or location is, as bits.
static constexpr uint32_t kClapPresetIsFactoryContent = 1u << 0;
static constexpr uint32_t kClapPresetIsUserContent = 1u << 1;
static constexpr uint32_t kClapPresetIsDemoContent = 1u << 2;
static constexpr uint32_t kClapPresetIsFavorite = 1u << 3;

// A plug-in of any format: its ABI ("clap" for a CLAP plug-in) and its id there.
typedef struct clap_universal_plugin_id {
    const char* abi;
    const char* id;
} clap_universal_plugin_id_t;

// What the host learns of one preset, one call after another: begin_preset starts it, the
// calls after it describe it until the next begin_preset.
typedef struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void(CLAP_ABI* on_error)(const struct clap_preset_discovery_metadata_receiver* receiver,
                             int32_t os_error, const char* error_message);
    // False: the host wants no more presets; the provider stops calling the receiver.
    bool(CLAP_ABI* begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                 const char* name, const char* load_key);
    void(CLAP_ABI* add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                  const clap_universal_plugin_id_t* plugin_id);
    void(CLAP_ABI* set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                     const char* soundpack_id);
    void(CLAP_ABI* set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver,
                              uint32_t flags);
    void(CLAP_ABI* add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                const char* creator);
    void(CLAP_ABI* set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                    const char* description);
    void(CLAP_ABI* set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                   uint64_t creation_time, uint64_t modification_time);
    void(CLAP_ABI* add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                const char* feature);
    void(CLAP_ABI* add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                   const char* key, const char* value);
} clap_preset_discovery_metadata_receiver_t;

typedef struct clap_preset_discovery_filetype {
    const char* name;
    const char* description; // may be null
    const char* file_extension;
} clap_preset_discovery_filetype_t;

typedef struct clap_preset_discovery_location {
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location; // a path, or null for presets inside the plug-in
} clap_preset_discovery_location_t;

typedef struct clap_preset_discovery_soundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    uint64_t release_timestamp; // seconds since the Unix epoch; 0: unknown
} clap_preset_discovery_soundpack_t;

typedef struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor; // may be null
} clap_preset_discovery_provider_descriptor_t;

// Made by the plug-in's factory for one indexer.
typedef struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    // Declares the provider's locations, file types and sound packs to its indexer.
    bool(CLAP_ABI* init)(const struct clap_preset_discovery_provider* provider);
    void(CLAP_ABI* destroy)(const struct clap_preset_discovery_provider* provider);
    // Reports every preset at one declared location; true on success.
    bool(CLAP_ABI* get_metadata)(const struct clap_preset_discovery_provider* provider,
                                 uint32_t location_kind, const char* location,
                                 const clap_preset_discovery_metadata_receiver_t* receiver);
    const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_provider* provider,
                                         const char* extension_id);
} clap_preset_discovery_provider_t;

// Made by the host; a provider declares what it has through it.
typedef struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;  // may be null
    const char* url;     // may be null
    const char* version; // may be null
    void* indexer_data;
    bool(CLAP_ABI* declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_filetype_t* filetype);
    bool(CLAP_ABI* declare_location)(const struct clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_location_t* location);
    bool(CLAP_ABI* declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                                      const clap_preset_discovery_soundpack_t* soundpack);
    const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                         const char* extension_id);
} clap_preset_discovery_indexer_t;

typedef struct clap_preset_discovery_factory {
    uint32_t(CLAP_ABI* count)(const struct clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t*(CLAP_ABI* get_descriptor)(
        const struct clap_preset_discovery_factory* factory, uint32_t index);
    // Null when the id names no provider of the factory.
    const clap_preset_discovery_provider_t*(CLAP_ABI* create)(
        const struct clap_preset_discovery_factory* factory,
        const clap_preset_discovery_indexer_t* indexer, const char* provider_id);
} clap_preset_discovery_factory_t;

// The plug-in's: applies a preset (main thread); true when it was applied.
typedef struct clap_plugin_preset_load {
    bool(CLAP_ABI* from_location)(const clap_plugin_t* plugin, uint32_t location_kind,
                                  const char* location, const char* load_key);
} clap_plugin_preset_load_t;

// The host's: what became of a from_location call.
typedef struct clap_host_preset_load {
    void(CLAP_ABI* on_error)(const clap_host_t* host, uint32_t location_kind, const char* location,
                             const char* load_key, int32_t os_error, const char* msg);
    void(CLAP_ABI* loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                           const char* load_key);
} clap_host_preset_load_t;

} // extern "C"

namespace qvx::clap {

static_assert(sizeof(clap_universal_plugin_id_t) == 2 * kPointer, "universal plug-in id");
static_assert(sizeof(clap_preset_discovery_metadata_receiver_t) == 11 * kPointer,
              "metadata receiver");
static_assert(offsetof(clap_preset_discovery_metadata_receiver_t, begin_preset) == 2 * kPointer,
              "metadata receiver: begin_preset");
static_assert(offsetof(clap_preset_discovery_metadata_receiver_t, set_flags) == 5 * kPointer,
              "metadata receiver: set_flags");
static_assert(offsetof(clap_preset_discovery_metadata_receiver_t, add_extra_info) == 10 * kPointer,
              "metadata receiver: add_extra_info");
static_assert(sizeof(clap_preset_discovery_filetype_t) == 3 * kPointer, "file type");

// A word, a pointer, a word, a pointer: each pointer aligned to its size.
static_assert(offsetof(clap_preset_discovery_location_t, name) == kPointer, "location: name");
static_assert(offsetof(clap_preset_discovery_location_t, kind) == 2 * kPointer, "location: kind");
static_assert(offsetof(clap_preset_discovery_location_t, location) == 3 * kPointer,
              "location: location");
static_assert(sizeof(clap_preset_discovery_location_t) == 4 * kPointer, "location");

// A word, six pointers, then the 64-bit time at the next multiple of 8: 56 on 64-bit
// machines, 28 rounded up to 32 on armhf.
static_assert(offsetof(clap_preset_discovery_soundpack_t, id) == kPointer, "sound pack: id");
static_assert(offsetof(clap_preset_discovery_soundpack_t, image_path) == 6 * kPointer,
              "sound pack: image path");
static_assert(offsetof(clap_preset_discovery_soundpack_t, release_timestamp) ==
                  (kPointer == 8 ? 56 : 32),
              "sound pack: release time");
static_assert(sizeof(clap_preset_discovery_soundpack_t) == (kPointer == 8 ? 64 : 40), "sound pack");

static_assert(offsetof(clap_preset_discovery_provider_descriptor_t, id) == kAfterVersion,
              "provider descriptor: id");
static_assert(sizeof(clap_preset_discovery_provider_descriptor_t) == kAfterVersion + 3 * kPointer,
              "provider descriptor");
static_assert(offsetof(clap_preset_discovery_provider_t, get_metadata) == 4 * kPointer,
              "provider: get_metadata");
static_assert(sizeof(clap_preset_discovery_provider_t) == 6 * kPointer, "provider");

static_assert(offsetof(clap_preset_discovery_indexer_t, name) == kAfterVersion, "indexer: name");
static_assert(offsetof(clap_preset_discovery_indexer_t, indexer_data) ==
                  kAfterVersion + 4 * kPointer,
              "indexer: data");
static_assert(offsetof(clap_preset_discovery_indexer_t, declare_location) ==
                  kAfterVersion + 6 * kPointer,
              "indexer: declare_location");
static_assert(sizeof(clap_preset_discovery_indexer_t) == kAfterVersion + 9 * kPointer, "indexer");

static_assert(sizeof(clap_preset_discovery_factory_t) == 3 * kPointer, "preset factory");
static_assert(sizeof(clap_plugin_preset_load_t) == kPointer, "plug-in preset load");
static_assert(offsetof(clap_host_preset_load_t, loaded) == kPointer, "host preset load: loaded");
static_assert(sizeof(clap_host_preset_load_t) == 2 * kPointer, "host preset load");

} // namespace qvx::clap
