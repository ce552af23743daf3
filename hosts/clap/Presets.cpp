/*
 * Walks a preset-discovery factory from the host's side and copies out what its providers say.
 * listPresets gives each provider a fresh Indexer, which collects the locations it declares; after
 * a successful init each location goes back to the provider with a Receiver of its own, whose
 * presets and errors are appended to that provider's listing. Both classes hand out a C record of
 * function pointers with a data field pointing back at the object, which is how the static
 * callbacks find their state.
 */
#include "clap/Presets.h"

#include <cstring>

namespace claphost {
namespace {

// Null and empty text both come out as an empty string; where the difference matters, as for a
// location, an optional is kept instead.
std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

// ---- Indexer -------------------------------------------------------------------------------

Indexer::Indexer() {
    record_.clap_version = CLAP_VERSION;
    record_.name = "Quessa test indexer";
    record_.vendor = "Orvenna";
    record_.url = nullptr;
    record_.version = "1.0";
    // The callbacks cast this pointer back to the object, so the Indexer must stay at one address
    // while a provider holds its record.
    record_.indexer_data = this;
    record_.declare_filetype = &Indexer::declareFiletype;
    record_.declare_location = &Indexer::declareLocation;
    record_.declare_soundpack = &Indexer::declareSoundpack;
    record_.get_extension = &Indexer::extension;
}

bool Indexer::declareFiletype(const clap_preset_discovery_indexer_t* indexer,
                              const clap_preset_discovery_filetype_t* filetype) {
    ++static_cast<Indexer*>(indexer->indexer_data)->filetypes;
    return filetype != nullptr;
}

bool Indexer::declareLocation(const clap_preset_discovery_indexer_t* indexer,
                              const clap_preset_discovery_location_t* location) {
    if (location == nullptr) {
        return false;
    }
    PresetLocation declared;
    declared.flags = location->flags;
    declared.name = textOf(location->name);
    declared.kind = location->kind;
    // A null location stays an empty optional, so listPresets can later hand the provider null
    // again and not an empty string.
    if (location->location != nullptr) {
        declared.location = location->location;
    }
    static_cast<Indexer*>(indexer->indexer_data)->locations.push_back(declared);
    return true;
}

bool Indexer::declareSoundpack(const clap_preset_discovery_indexer_t* indexer,
                               const clap_preset_discovery_soundpack_t* soundpack) {
    ++static_cast<Indexer*>(indexer->indexer_data)->soundpacks;
    return soundpack != nullptr;
}

const void* Indexer::extension(const clap_preset_discovery_indexer_t*, const char*) {
    return nullptr;
}

// ---- Receiver ------------------------------------------------------------------------------

Receiver::Receiver(size_t accept, size_t location) : accept_(accept), location_(location) {
    using R = const clap_preset_discovery_metadata_receiver_t*;
    record_.receiver_data = this;
    record_.on_error = &Receiver::onError;
    record_.begin_preset = &Receiver::beginPreset;
    record_.add_plugin_id = &Receiver::addPluginId;
    // Details sent to other() are not stored, but the call still has to belong to a taken preset,
    // or it counts as stray.
    record_.set_soundpack_id = [](R r, const char*) { other(r); };
    record_.set_flags = &Receiver::setFlags;
    record_.add_creator = [](R r, const char*) { other(r); };
    record_.set_description = [](R r, const char*) { other(r); };
    record_.set_timestamps = [](R r, uint64_t, uint64_t) { other(r); };
    record_.add_feature = [](R r, const char*) { other(r); };
    record_.add_extra_info = [](R r, const char*, const char*) { other(r); };
}

Receiver& Receiver::of(const clap_preset_discovery_metadata_receiver_t* receiver) {
    return *static_cast<Receiver*>(receiver->receiver_data);
}

// Gives the preset that metadata calls apply to, the last one taken. After a refusal it gives null
// even though earlier presets exist, so late metadata is counted and can't land on the wrong
// preset. The pointer holds only until the next push_back.
Preset* Receiver::current() {
    if (refused_ || presets.empty()) {
        ++strayCalls;
        return nullptr;
    }
    return &presets.back();
}

void Receiver::onError(const clap_preset_discovery_metadata_receiver_t* receiver, int32_t,
                       const char* message) {
    of(receiver).errors.push_back(textOf(message));
}

// The first call past the limit is refused without counting as stray; later ones are refused and
// stray. With accept_ 2, a third call makes begun 3 and strayCalls 0, and a fourth makes them 4
// and 1.
bool Receiver::beginPreset(const clap_preset_discovery_metadata_receiver_t* receiver,
                           const char* name, const char* key) {
    Receiver& self = of(receiver);
    ++self.begun;
    if (self.refused_) {
        ++self.strayCalls;
        return false;
    }
    if (self.presets.size() >= self.accept_) {
        self.refused_ = true;
        return false;
    }
    Preset preset;
    preset.name = textOf(name);
    preset.key = textOf(key);
    preset.location = self.location_;
    self.presets.push_back(preset);
    return true;
}

void Receiver::addPluginId(const clap_preset_discovery_metadata_receiver_t* receiver,
                           const clap_universal_plugin_id_t* id) {
    // current() runs before the null check on id, so a stray call is counted even when id is null.
    if (Preset* preset = of(receiver).current(); preset != nullptr && id != nullptr) {
        preset->plugins.push_back({textOf(id->abi), textOf(id->id)});
    }
}

void Receiver::setFlags(const clap_preset_discovery_metadata_receiver_t* receiver, uint32_t flags) {
    if (Preset* preset = of(receiver).current()) {
        preset->flags = flags;
    }
}

void Receiver::other(const clap_preset_discovery_metadata_receiver_t* receiver) {
    of(receiver).current();
}

// ---- Listing -------------------------------------------------------------------------------

PresetListing listPresets(const Library& library, const char* factoryId) {
    PresetListing listing;
    const auto* factory =
        static_cast<const clap_preset_discovery_factory_t*>(library.factoryWithId(factoryId));
    if (factory == nullptr) {
        listing.problem = library.path() + " gives no factory " + factoryId;
        return listing;
    }
    const uint32_t count = factory->count(factory);
    for (uint32_t k = 0; k < count; ++k) {
        const clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, k);
        ProviderListing provider;
        if (d == nullptr) {
            // An empty entry stands in for a missing descriptor, so positions in the listing still
            // match the factory's indexes.
            listing.providers.push_back(provider);
            continue;
        }
        provider.id = textOf(d->id);
        provider.name = textOf(d->name);
        provider.vendor = textOf(d->vendor);
        // Declared ahead of the provider and still alive at its destroy, because the provider is
        // given this record.
        Indexer indexer;
        const clap_preset_discovery_provider_t* made =
            factory->create(factory, indexer.record(), provider.id.c_str());
        provider.created = made != nullptr;
        if (made != nullptr) {
            provider.initialised = made->init(made);
            provider.locations = indexer.locations;
            // A provider whose init failed is asked for no metadata, but it keeps the locations it
            // declared and is still destroyed.
            for (size_t l = 0; provider.initialised && l < indexer.locations.size(); ++l) {
                const PresetLocation& location = indexer.locations[l];
                // No limit on presets here; l ties each one to its entry in provider.locations.
                Receiver receiver(SIZE_MAX, l);
                provider.listed.push_back(made->get_metadata(
                    made, location.kind, location.location ? location.location->c_str() : nullptr,
                    receiver.record()));
                provider.presets.insert(provider.presets.end(), receiver.presets.begin(),
                                        receiver.presets.end());
                provider.errors.insert(provider.errors.end(), receiver.errors.begin(),
                                       receiver.errors.end());
            }
            made->destroy(made);
        }
        listing.providers.push_back(provider);
    }
    return listing;
}

} // namespace claphost
