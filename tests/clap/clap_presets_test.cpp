// The programs in CLAP hosts: the preset-discovery factory lists them as an indexing host
// finds them (one provider, one location inside the plug-in, each program by name under its
// load key, for the plug-ins that have it), and the plug-in's preset-load extension applies
// one by its key exactly as the VST 2.x edition's program change does, telling the host.
// Whatever else a host asks for (another kind of location, a path, a key no program has) is
// refused through the host's on_error and changes nothing; hosts that leave out what they
// should fill in are survived.
#include "ClapQuessa.h"
#include "PresetPlugins.h"
#include "clap/Presets.h"
#include "deesser/Quessa.h"
#include "lv2/Vst2Reference.h"
#include "support/MatchScenarios.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

constexpr const char* kQuessaClapId = "com.orvenna.quessa";
constexpr const char* kQuessaMonoClapId = "com.orvenna.quessa-mono";
constexpr const char* kProviderId = "com.orvenna.quessa.programs";

// The programs as hosts store them in their projects: names, and load keys that never change.
struct NamedKey {
    const char* name;
    const char* key;
};
constexpr NamedKey kPrograms[] = {
    {"Default", "default"},
    {"Vocal Ess", "vocal-ess"},
    {"Tight Hats", "tight-hats"},
    {"Crash & Ride", "crash-and-ride"},
    {"Harsh Overheads", "harsh-overheads"},
    {"Drum Bus Air", "drum-bus-air"},
    {"Mix Bus", "mix-bus"},
};

const char* const kFactoryIds[] = {kClapPresetDiscoveryFactoryId,
                                   kClapPresetDiscoveryFactoryIdDraft};

// ---- Discovery -----------------------------------------------------------------------------

TEST(ClapPresetDiscovery, ListsTheSevenProgramsByNameAndKeyInOrder) {
    ASSERT_EQ(std::size(kPrograms), static_cast<size_t>(table().numPrograms));
    for (int32_t p = 0; p < table().numPrograms; ++p) {
        EXPECT_STREQ(kPrograms[p].name, table().programs[p].name);
        EXPECT_STREQ(kPrograms[p].key, table().programs[p].slug) << "the LV2 presets' slug";
    }
    claphost::Library library(QUESSA_CLAP_LIBRARY);
    ASSERT_EQ("", library.error());
    for (const char* factoryId : kFactoryIds) {
        SCOPED_TRACE(factoryId);
        const claphost::PresetListing listing = claphost::listPresets(library, factoryId);
        ASSERT_EQ("", listing.problem);
        ASSERT_EQ(1u, listing.providers.size());
        const claphost::ProviderListing& provider = listing.providers[0];
        EXPECT_EQ(kProviderId, provider.id);
        EXPECT_EQ("Quessa programs", provider.name);
        EXPECT_EQ("Orvenna", provider.vendor);
        ASSERT_TRUE(provider.created);
        ASSERT_TRUE(provider.initialised);
        ASSERT_EQ(1u, provider.locations.size());
        const claphost::PresetLocation& location = provider.locations[0];
        EXPECT_EQ(kClapPresetIsFactoryContent, location.flags);
        EXPECT_EQ(kClapPresetLocationPlugin, location.kind);
        EXPECT_FALSE(location.location.has_value()) << "inside the plug-in: a null location";
        EXPECT_FALSE(location.name.empty());
        EXPECT_EQ(std::vector<bool>{true}, provider.listed);
        EXPECT_TRUE(provider.errors.empty());
        ASSERT_EQ(std::size(kPrograms), provider.presets.size());
        for (size_t p = 0; p < provider.presets.size(); ++p) {
            const claphost::Preset& preset = provider.presets[p];
            SCOPED_TRACE(kPrograms[p].key);
            EXPECT_EQ(kPrograms[p].name, preset.name);
            EXPECT_EQ(kPrograms[p].key, preset.key);
            // Every program is Quessa's and Quessa Mono's.
            EXPECT_EQ((std::vector<claphost::PluginId>{{"clap", kQuessaClapId},
                                                       {"clap", kQuessaMonoClapId}}),
                      preset.plugins);
            EXPECT_EQ(kClapPresetIsFactoryContent, preset.flags);
            EXPECT_EQ(0u, preset.location);
        }
    }
}

// The factory under both ids is one object, answering only between init and deinit, and
// refusing what is not one of its providers or not an indexer.
TEST(ClapPresetDiscovery, FactoryOnlyBetweenInitAndDeinit) {
    void* handle = dlopen(QUESSA_CLAP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    ASSERT_NE(nullptr, entry);
    for (const char* id : kFactoryIds) {
        EXPECT_EQ(nullptr, entry->get_factory(id)) << id << " before init";
    }
    ASSERT_TRUE(entry->init(QUESSA_CLAP_LIBRARY));
    const auto* factory = static_cast<const clap_preset_discovery_factory_t*>(
        entry->get_factory(kClapPresetDiscoveryFactoryId));
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(factory, entry->get_factory(kClapPresetDiscoveryFactoryIdDraft));
    EXPECT_NE(static_cast<const void*>(factory), entry->get_factory(CLAP_PLUGIN_FACTORY_ID));

    ASSERT_EQ(1u, factory->count(factory));
    EXPECT_EQ(0u, factory->count(nullptr));
    const clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, 0);
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(clap_version_is_compatible(d->clap_version));
    EXPECT_STREQ(kProviderId, d->id);
    EXPECT_EQ(nullptr, factory->get_descriptor(factory, 1));
    EXPECT_EQ(nullptr, factory->get_descriptor(nullptr, 0));

    claphost::Indexer indexer;
    clap_preset_discovery_indexer_t old = *indexer.record();
    old.clap_version = {0, 9, 0};
    struct Refused {
        const char* what;
        const clap_preset_discovery_factory_t* factory;
        const clap_preset_discovery_indexer_t* indexer;
        const char* id;
    };
    const Refused refused[] = {
        {"another provider id", factory, indexer.record(), "com.orvenna.quessa"},
        {"no provider id", factory, indexer.record(), nullptr},
        {"no indexer", factory, nullptr, kProviderId},
        {"an indexer of an older CLAP", factory, &old, kProviderId},
        {"no factory", nullptr, indexer.record(), kProviderId},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(nullptr, factory->create(r.factory, r.indexer, r.id)) << r.what;
    }
    const clap_preset_discovery_provider_t* provider =
        factory->create(factory, indexer.record(), kProviderId);
    ASSERT_NE(nullptr, provider);
    EXPECT_EQ(d, provider->desc);
    provider->destroy(provider);

    entry->deinit();
    for (const char* id : kFactoryIds) {
        EXPECT_EQ(nullptr, entry->get_factory(id)) << id << " after deinit";
    }
    EXPECT_EQ(0u, factory->count(factory)) << "a factory kept past deinit lists nothing";
    EXPECT_EQ(nullptr, factory->create(factory, indexer.record(), kProviderId));
    dlclose(handle);
}

// A provider of the library, made for an indexer the test keeps.
struct ProviderFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ("", library.error());
        factory = static_cast<const clap_preset_discovery_factory_t*>(
            library.factoryWithId(kClapPresetDiscoveryFactoryId));
        ASSERT_NE(nullptr, factory);
        provider = factory->create(factory, indexer.record(), kProviderId);
        ASSERT_NE(nullptr, provider);
        ASSERT_TRUE(provider->init(provider));
        ASSERT_EQ(1u, indexer.locations.size());
        EXPECT_EQ(0, indexer.filetypes);
        EXPECT_EQ(0, indexer.soundpacks);
    }
    void TearDown() override {
        if (provider != nullptr) {
            provider->destroy(provider);
        }
    }

    claphost::Library library{QUESSA_CLAP_LIBRARY};
    const clap_preset_discovery_factory_t* factory = nullptr;
    claphost::Indexer indexer;
    const clap_preset_discovery_provider_t* provider = nullptr;
};

using ClapPresetProvider = ProviderFixture;

// Only the declared location has presets: asked about another, the provider tells the
// receiver why and reports none.
TEST_F(ClapPresetProvider, RefusesLocationsItDidNotDeclare) {
    struct Case {
        uint32_t kind;
        const char* location;
    };
    const Case cases[] = {
        {kClapPresetLocationFile, nullptr},
        {kClapPresetLocationFile, "/tmp/quessa/vocal-ess.preset"},
        {kClapPresetLocationPlugin, "/tmp/quessa"},
        {kClapPresetLocationPlugin, ""},
        {2, nullptr},
        {UINT32_MAX, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << c.kind << ", location " << (c.location ? c.location : "(null)"));
        claphost::Receiver receiver;
        EXPECT_FALSE(provider->get_metadata(provider, c.kind, c.location, receiver.record()));
        EXPECT_EQ(0u, receiver.begun);
        ASSERT_EQ(1u, receiver.errors.size());
        EXPECT_FALSE(receiver.errors[0].empty());
        EXPECT_EQ(0u, receiver.strayCalls);
    }
}

// Hosts that pass nulls or leave the receiver's calls out: refused or served with what they
// offer, never a crash.
TEST_F(ClapPresetProvider, SurvivesHostsThatLeaveThingsOut) {
    EXPECT_FALSE(provider->get_metadata(provider, kClapPresetLocationPlugin, nullptr, nullptr));
    EXPECT_FALSE(provider->get_metadata(nullptr, kClapPresetLocationPlugin, nullptr, nullptr));
    EXPECT_FALSE(provider->init(nullptr));
    provider->destroy(nullptr);
    EXPECT_EQ(nullptr, provider->get_extension(provider, "clap.preset-discovery-provider"));
    EXPECT_EQ(nullptr, provider->get_extension(provider, nullptr));

    // A receiver with begin_preset alone: every program still begins, nothing else is called.
    claphost::Receiver receiver;
    clap_preset_discovery_metadata_receiver_t sparse{};
    sparse.receiver_data = receiver.record()->receiver_data;
    sparse.begin_preset = receiver.record()->begin_preset;
    EXPECT_TRUE(provider->get_metadata(provider, kClapPresetLocationPlugin, nullptr, &sparse));
    ASSERT_EQ(std::size(kPrograms), receiver.presets.size());
    EXPECT_TRUE(receiver.presets[0].plugins.empty());
    EXPECT_FALSE(provider->get_metadata(provider, kClapPresetLocationFile, nullptr, &sparse))
        << "refused without on_error";

    // Without begin_preset no preset can be reported.
    clap_preset_discovery_metadata_receiver_t headless = *receiver.record();
    headless.begin_preset = nullptr;
    EXPECT_FALSE(provider->get_metadata(provider, kClapPresetLocationPlugin, nullptr, &headless));

    // An indexer without declare_location: the provider cannot declare its location.
    clap_preset_discovery_indexer_t careless = *indexer.record();
    careless.declare_location = nullptr;
    const clap_preset_discovery_provider_t* other =
        factory->create(factory, &careless, kProviderId);
    ASSERT_NE(nullptr, other);
    EXPECT_FALSE(other->init(other));
    other->destroy(other);
}

// When begin_preset answers false the provider stops: no more presets, no calls about the
// refused one.
TEST_F(ClapPresetProvider, StopsWhenTheReceiverWantsNoMore) {
    for (size_t accept : {size_t{0}, size_t{1}, size_t{3}, std::size(kPrograms) - 1}) {
        SCOPED_TRACE(::testing::Message() << "takes " << accept);
        claphost::Receiver receiver(accept);
        EXPECT_TRUE(provider->get_metadata(provider, kClapPresetLocationPlugin, nullptr,
                                           receiver.record()));
        ASSERT_EQ(accept, receiver.presets.size());
        EXPECT_EQ(accept + 1, receiver.begun);
        EXPECT_EQ(0u, receiver.strayCalls);
        for (size_t p = 0; p < accept; ++p) {
            EXPECT_EQ(kPrograms[p].key, receiver.presets[p].key);
        }
    }
}

// With two plug-ins in the library, each load key is one preset, under the name of its first
// appearance, for every plug-in that has a program with it; each plug-in loads only its own.
TEST(ClapPresetDiscovery, GroupsProgramsByKeyOverThePluginsOfTheLibrary) {
    using qvx::testing::kLevelPrograms;
    using qvx::testing::kProgramsPluginClapId;
    claphost::Library library(QUESSA_CLAP_PRESETS_LIBRARY);
    ASSERT_EQ("", library.error());
    const claphost::PresetListing listing = claphost::listPresets(library);
    ASSERT_EQ(1u, listing.providers.size());
    const claphost::ProviderListing& provider = listing.providers[0];
    EXPECT_EQ(kProviderId, provider.id) << "named after the first plug-in";

    const claphost::PluginId quessa{"clap", kQuessaClapId};
    const claphost::PluginId level{"clap", kProgramsPluginClapId};
    struct Expected {
        const char* name;
        const char* key;
        std::vector<claphost::PluginId> plugins;
    };
    const Expected expected[] = {
        {"Default", "default", {quessa}},
        {"Vocal Ess", "vocal-ess", {quessa, level}},
        {"Tight Hats", "tight-hats", {quessa}},
        {"Crash & Ride", "crash-and-ride", {quessa}},
        {"Harsh Overheads", "harsh-overheads", {quessa}},
        {"Drum Bus Air", "drum-bus-air", {quessa}},
        {"Mix Bus", "mix-bus", {quessa, level}},
        {"Half Level", "half-level", {level}},
    };
    ASSERT_EQ(std::size(expected), provider.presets.size());
    for (size_t p = 0; p < std::size(expected); ++p) {
        SCOPED_TRACE(expected[p].key);
        EXPECT_EQ(expected[p].name, provider.presets[p].name);
        EXPECT_EQ(expected[p].key, provider.presets[p].key);
        EXPECT_EQ(expected[p].plugins, provider.presets[p].plugins);
        EXPECT_EQ(kClapPresetIsFactoryContent, provider.presets[p].flags);
    }

    claphost::Instance instance(library, kProgramsPluginClapId);
    ASSERT_EQ("", instance.problem());
    for (const auto& program : kLevelPrograms) {
        SCOPED_TRACE(program.key);
        EXPECT_TRUE(instance.loadPreset(kClapPresetLocationPlugin, nullptr, program.key));
        EXPECT_EQ(static_cast<double>(program.level), *instance.value(0));
    }
    EXPECT_FALSE(instance.loadPreset(kClapPresetLocationPlugin, nullptr, "tight-hats"))
        << "a key of the other plug-in only";
    EXPECT_EQ(static_cast<double>(kLevelPrograms[2].level), *instance.value(0));
}

// ---- Preset load -----------------------------------------------------------------------------

// Every value cell of the CLAP edition holds the VST 2.x edition's: a value the host may set
// reads as the plain value that maps to that cell, a meter as its reading.
void expectSameValues(const ClapQuessa& clap, const Vst2Reference& vst) {
    for (int32_t i = 0; i < table().numParameters; ++i) {
        const qvx::Parameter& p = table().parameters[i];
        const auto plain = static_cast<float>(clap.plain(i));
        if (p.role == qvx::ParamRole::Meter) {
            EXPECT_EQ(plainOf(i, vst.getNormalized(i)), plain) << p.name;
        } else {
            EXPECT_EQ(vst.getNormalized(i), normalizedOf(i, plain)) << p.name;
        }
    }
}

TEST(ClapPresetLoad, EachProgramByKeyIsTheVst2ProgramChange) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    Vst2Reference vst(QUESSA_VST2_LIBRARY, 48000.0f, 4096);
    ASSERT_TRUE(vst.ok()) << vst.error;
    // Values away from every program first, in both editions.
    const Setting away[] = {{kThreshold, -58.0f}, {kOutput, 4.0f}, {kListen, 2.0f}};
    claphost::OutputEvents ignored;
    for (const Setting& s : away) {
        clap.set(s.index, s.plain);
        vst.setNormalized(s.index, normalizedOf(s.index, s.plain));
    }
    clap.instance->flush(clap.events, ignored);
    clap.events.clear();
    expectSameValues(clap, vst);

    // Each program in turn, then in another order, so each follows another one.
    const int32_t order[] = {0, 1, 2, 3, 4, 5, 6, 4, 1, 6, 0, 3, 5, 2};
    for (int32_t p : order) {
        const char* key = kPrograms[p].key;
        SCOPED_TRACE(key);
        const int rescans = clap.instance->rescans;
        const size_t reports = clap.instance->presetReports.size();
        ASSERT_TRUE(clap.instance->loadPreset(kClapPresetLocationPlugin, nullptr, key));
        vst.setProgram(p);
        expectSameValues(clap, vst);
        EXPECT_EQ(vst.chunk(), *clap.instance->saveState()) << "the same state chunk";

        // The host hears of it: loaded, with what it asked for, and a rescan of the values.
        ASSERT_EQ(reports + 1, clap.instance->presetReports.size());
        const auto& report = clap.instance->presetReports.back();
        EXPECT_TRUE(report.loaded);
        EXPECT_EQ(kClapPresetLocationPlugin, report.kind);
        EXPECT_FALSE(report.location.has_value());
        EXPECT_EQ(std::optional<std::string>(key), report.key);
        EXPECT_EQ(rescans + 1, clap.instance->rescans);
        EXPECT_EQ(CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT, clap.instance->rescanFlags);
    }
}

// Kinds, locations and keys that name no program: refused, the host's on_error told, and the
// instance as it was (values and state chunk); a good key works after them.
TEST(ClapPresetLoad, RefusesWhatNamesNoProgramAndChangesNothing) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    ASSERT_TRUE(clap.activate(48000.0));
    ASSERT_TRUE(clap.instance->loadPreset(kClapPresetLocationPlugin, nullptr, "tight-hats"));
    clap.set(kThreshold, -51.0f);
    claphost::OutputEvents ignored;
    clap.instance->flush(clap.events, ignored);
    clap.events.clear();
    const std::vector<uint8_t> before = *clap.instance->saveState();
    std::vector<double> values;
    for (int32_t i = 0; i < table().numParameters; ++i) {
        values.push_back(clap.plain(i));
    }

    struct Case {
        uint32_t kind;
        const char* location;
        const char* key;
    };
    const Case cases[] = {
        {kClapPresetLocationPlugin, nullptr, "Vocal Ess"}, // the name, not the key
        {kClapPresetLocationPlugin, nullptr, "VOCAL-ESS"},
        {kClapPresetLocationPlugin, nullptr, "vocal-ess "},
        {kClapPresetLocationPlugin, nullptr, "vocal"},
        {kClapPresetLocationPlugin, nullptr, "0"},
        {kClapPresetLocationPlugin, nullptr, ""},
        {kClapPresetLocationPlugin, nullptr, nullptr},
        {kClapPresetLocationPlugin, nullptr, "urn:orvenna:quessa:preset:vocal-ess"},
        {kClapPresetLocationPlugin, "", "vocal-ess"},
        {kClapPresetLocationPlugin, "/usr/share/quessa/presets", "vocal-ess"},
        {kClapPresetLocationFile, nullptr, "vocal-ess"},
        {kClapPresetLocationFile, "/tmp/vocal-ess.clap-preset", "vocal-ess"},
        {kClapPresetLocationFile, "/tmp/vocal-ess.clap-preset", nullptr},
        {2, nullptr, "vocal-ess"},
        {UINT32_MAX, nullptr, "vocal-ess"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << c.kind << ", location " << (c.location ? c.location : "(null)")
                     << ", key " << (c.key ? c.key : "(null)"));
        const size_t reports = clap.instance->presetReports.size();
        const int rescans = clap.instance->rescans;
        EXPECT_FALSE(clap.instance->loadPreset(c.kind, c.location, c.key));
        ASSERT_EQ(reports + 1, clap.instance->presetReports.size());
        const auto& report = clap.instance->presetReports.back();
        EXPECT_FALSE(report.loaded) << "on_error";
        EXPECT_EQ(c.kind, report.kind);
        EXPECT_EQ(c.location ? std::optional<std::string>(c.location) : std::nullopt,
                  report.location);
        EXPECT_EQ(c.key ? std::optional<std::string>(c.key) : std::nullopt, report.key);
        EXPECT_EQ(0, report.osError);
        EXPECT_FALSE(report.message.empty());
        EXPECT_EQ(rescans, clap.instance->rescans) << "nothing changed to read again";
        EXPECT_EQ(before, *clap.instance->saveState());
        for (int32_t i = 0; i < table().numParameters; ++i) {
            EXPECT_EQ(values[static_cast<size_t>(i)], clap.plain(i)) << table().parameters[i].name;
        }
    }
    EXPECT_TRUE(clap.instance->loadPreset(kClapPresetLocationPlugin, nullptr, "vocal-ess"));
    EXPECT_TRUE(clap.instance->presetReports.back().loaded);
    EXPECT_NE(before, *clap.instance->saveState());
}

// The plug-in offers the extension under both ids, finds the host's under either, and loads
// without it too (then only the rescan tells the host).
TEST(ClapPresetLoad, WithTheHostsExtensionUnderEitherIdOrWithout) {
    claphost::Library library(QUESSA_CLAP_LIBRARY);
    ASSERT_EQ("", library.error());
    struct Case {
        const char* what;
        std::vector<std::string> withheld;
        bool told;
    };
    const Case cases[] = {
        {"both ids", {}, true},
        {"the older id only", {kClapExtPresetLoad}, true},
        {"none", {kClapExtPresetLoad, kClapExtPresetLoadDraft}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        claphost::Instance instance(library, "", c.withheld);
        ASSERT_EQ("", instance.problem());
        const void* load = instance.extension(kClapExtPresetLoad);
        ASSERT_NE(nullptr, load);
        EXPECT_EQ(load, instance.extension(kClapExtPresetLoadDraft));
        EXPECT_TRUE(instance.loadPreset(kClapPresetLocationPlugin, nullptr, "mix-bus"));
        EXPECT_FALSE(instance.loadPreset(kClapPresetLocationFile, nullptr, "mix-bus"));
        EXPECT_EQ(1, instance.rescans);
        ASSERT_EQ(c.told ? 2u : 0u, instance.presetReports.size());
        if (c.told) {
            EXPECT_TRUE(instance.presetReports[0].loaded);
            EXPECT_FALSE(instance.presetReports[1].loaded);
        }
    }

    // A host that offers no extension at all, and calls without a plug-in.
    clap_host_t host{};
    host.clap_version = CLAP_VERSION;
    const clap_plugin_factory_t* factory = library.factory();
    const clap_plugin_t* plugin = factory->create_plugin(factory, &host, kQuessaClapId);
    ASSERT_NE(nullptr, plugin);
    ASSERT_TRUE(plugin->init(plugin));
    const auto* load = static_cast<const clap_plugin_preset_load_t*>(
        plugin->get_extension(plugin, kClapExtPresetLoad));
    ASSERT_NE(nullptr, load);
    EXPECT_TRUE(load->from_location(plugin, kClapPresetLocationPlugin, nullptr, "default"));
    EXPECT_FALSE(load->from_location(plugin, kClapPresetLocationPlugin, nullptr, "nothing"));
    EXPECT_FALSE(load->from_location(nullptr, kClapPresetLocationPlugin, nullptr, "default"));
    plugin->destroy(plugin);
}

} // namespace
} // namespace quessa::testing
