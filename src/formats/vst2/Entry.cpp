// The library's only exported symbol: makes one plug-in instance per call and
// hands the host its effect record. A VST 2.x library carries one plug-in: the entry
// QVX_VST2_ENTRY of the library's list (the build compiles this file once per library).
#include "formats/vst2/Callbacks.h"
#include "formats/vst2/Dispatcher.h"
#include "formats/vst2/HostConnection.h"
#include "formats/vst2/vst2.h"
#include "framework/Plugin.h"
#include "framework/PluginList.h"

#include <cstdlib>
#include <memory>
#include <new>

#ifndef QVX_VST2_ENTRY
#error "QVX_VST2_ENTRY names the entry of the list of plug-ins this library carries"
#endif

// The entry point's name: VSTPluginMain, the name hosts look it up by. A program that links
// several entries' entry points beside one adapter (the fuzz targets) names the others apart.
#ifndef QVX_VST2_ENTRY_POINT
#define QVX_VST2_ENTRY_POINT VSTPluginMain
#endif

namespace qvx::vst2 {
namespace {

constexpr int32_t kLibraryEntry = QVX_VST2_ENTRY;

constexpr int32_t kBaseFlags = ::vst2::effFlagsCanReplacing | ::vst2::effFlagsProgramChunks;

void fillRecord(::vst2::AEffect& effect, Plugin& plugin) {
    effect.magic = ::vst2::kEffectMagic;
    effect.dispatcher = &dispatcher;
    effect.process = nullptr;
    effect.setParameter = &setParameter;
    effect.getParameter = &getParameter;
    effect.numPrograms = plugin.numPrograms() > 0 ? plugin.numPrograms() : 1;
    effect.numParams = plugin.numParameters();
    const PluginDescription& d = plugin.description();
    effect.numInputs = d.numInputs;
    effect.numOutputs = d.numOutputs;
    effect.flags = kBaseFlags | (d.isSynth ? ::vst2::effFlagsIsSynth : 0);
    effect.initialDelay = plugin.latency();
    effect.ioRatio = 1.0f;
    effect.object = &plugin;
    effect.user = nullptr;
    effect.uniqueID = d.vst2.uniqueId;
    effect.version = d.version;
    effect.processReplacing = &processReplacing;
    effect.processDoubleReplacing = nullptr;
}

::vst2::AEffect* createInstance(::vst2::HostCallback audioMaster) {
    if (audioMaster != nullptr &&
        audioMaster(nullptr, ::vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    const PluginEntry* entry = libraryPlugins().at(kLibraryEntry);
    if (entry == nullptr) {
        return nullptr;
    }
    std::unique_ptr<Plugin> plugin(entry->create());
    if (!plugin) {
        return nullptr;
    }
    auto* effect = static_cast<::vst2::AEffect*>(std::calloc(1, sizeof(::vst2::AEffect)));
    if (effect == nullptr) {
        return nullptr; // the object is destroyed through its virtual destructor
    }
    if (audioMaster != nullptr) {
        // Owned with the object by the record, destroyed by effClose after the object.
        auto* connection = new (std::nothrow) HostConnection(effect, audioMaster);
        if (connection == nullptr) {
            std::free(effect);
            return nullptr;
        }
        plugin->linkHost(connection);
    }
    fillRecord(*effect, *plugin);
    plugin.release(); // now owned by the record, destroyed by effClose
    return effect;
}

} // namespace
} // namespace qvx::vst2

extern "C" __attribute__((visibility("default"))) ::vst2::AEffect*
QVX_VST2_ENTRY_POINT(::vst2::HostCallback audioMaster) {
    return qvx::vst2::createInstance(audioMaster);
}
