// The LV2 edition's library: a descriptor with the instance callbacks for each plug-in of
// the library's list. A thin adapter: the ports carry plain values, the plug-in's value cells
// normalized ones, and the framework's block frame does the rest of the audio callback. A
// plug-in that offers a picture of its meters answers the inline display's render, and asks
// a host that gave queue_draw to render again when the picture changed.
#include "formats/lv2/InlineDisplay.h"
#include "formats/lv2/Ports.h"
#include "framework/Plugin.h"
#include "framework/PluginList.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace qvx::lv2 {
namespace {

// Frames the plug-in is prepared for until a longer run grows it; LV2 hosts do
// not say their block size without the options feature.
constexpr int32_t kAssumedBlockSize = 4096;

// The host as the plug-in reaches it during a block: only the inline display's queue_draw;
// the meters go out through their ports after the run.
struct DisplayLink final : public HostLink {
    void parameterReported(int32_t, float) override {}
    void readTransport(ProcessBlock&) override {}
    void sendMidi(const MidiMessage*, int32_t) override {}
    void displayChanged() override { host.queue_draw(host.handle); }

    InlineDisplayFeature host = {}; // a copy of the host's, taken at instantiate
};

struct Instance {
    Plugin* plugin = nullptr;
    // Linked to the plug-in when the host gave queue_draw and the plug-in offers a picture.
    DisplayLink link;
    // What render hands the host: the plug-in's latest picture.
    InlineDisplayImageSurface surface = {};
    PortLayout layout;
    float* ports[kMaxPorts] = {};
    // The control input values last handed to the plug-in, as bits, by parameter; a cell is
    // written only when its port changed, so an unchanged cell keeps the plug-in's reading
    // of it.
    uint32_t sentBits[kMaxParameters] = {};
    bool sent[kMaxParameters] = {};
    // Set by activate: the first run starts from the ports' values.
    bool fresh = false;
    // The port numbers of the control inputs and of the control outputs (the meters, then
    // the latency), found once from the layout, so a run looks at those ports only.
    uint32_t controlInputs[kMaxPorts] = {};
    uint32_t numControlInputs = 0;
    uint32_t controlOutputs[kMaxPorts] = {};
    uint32_t numControlOutputs = 0;
};

uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// ---- Descriptor callbacks ------------------------------------------------------

const PluginEntry* entryOf(const LV2_Descriptor* descriptor);

// The host's queue_draw among the features, when it gave a usable one; null otherwise.
const InlineDisplayFeature* queueDrawOf(const LV2_Feature* const* features) {
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, kInlineDisplayQueueDrawUri) == 0) {
            const auto* feature = static_cast<const InlineDisplayFeature*>((*f)->data);
            return feature != nullptr && feature->queue_draw != nullptr ? feature : nullptr;
        }
    }
    return nullptr;
}

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features) {
    const PluginEntry* entry = entryOf(descriptor);
    Plugin* plugin = entry != nullptr ? entry->create() : nullptr;
    if (plugin == nullptr) {
        return nullptr;
    }
    auto* instance = new (std::nothrow) Instance();
    if (instance == nullptr) {
        delete plugin;
        return nullptr;
    }
    instance->layout = layoutPorts(plugin->description());
    if (!instance->layout.valid) {
        delete instance;
        delete plugin;
        return nullptr;
    }
    for (uint32_t p = 0; p < instance->layout.numPorts; ++p) {
        switch (instance->layout.ports[p].kind) {
        case PortKind::ControlInput:
            instance->controlInputs[instance->numControlInputs++] = p;
            break;
        case PortKind::Meter:
        case PortKind::Latency:
            instance->controlOutputs[instance->numControlOutputs++] = p;
            break;
        case PortKind::AudioInput:
        case PortKind::AudioOutput:
            break;
        }
    }
    instance->plugin = plugin;
    const InlineDisplayFeature* queueDraw = queueDrawOf(features);
    if (queueDraw != nullptr && plugin->offersDisplay()) {
        instance->link.host = *queueDraw;
        plugin->linkHost(&instance->link);
    }
    plugin->setSampleRate(rate);
    plugin->setMaxBlockSize(kAssumedBlockSize);
    return instance;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    auto* instance = static_cast<Instance*>(handle);
    if (port < instance->layout.numPorts) {
        instance->ports[port] = static_cast<float*>(data);
    }
}

void activate(LV2_Handle handle) {
    auto* instance = static_cast<Instance*>(handle);
    // Switch-on: prepares when the rate changed, always resets.
    instance->plugin->activate();
    instance->fresh = true;
}

// Hands every control input that changed since the last run to the plug-in.
void readControlInputs(Instance& instance) {
    const PortLayout& layout = instance.layout;
    for (uint32_t k = 0; k < instance.numControlInputs; ++k) {
        const uint32_t p = instance.controlInputs[k];
        const float* port = instance.ports[p];
        if (port == nullptr) {
            continue;
        }
        const int32_t i = layout.ports[p].index;
        const float value = *port;
        const uint32_t bits = bitsOf(value);
        if (!instance.sent[i] || instance.sentBits[i] != bits) {
            instance.plugin->setParameterPlain(i, value);
            instance.sentBits[i] = bits;
            instance.sent[i] = true;
        }
    }
}

// Runs the block when every audio port is connected.
void runAudio(Instance& instance, uint32_t sampleCount) {
    if (sampleCount == 0 || sampleCount > static_cast<uint32_t>(INT32_MAX)) {
        return;
    }
    const PortLayout& layout = instance.layout;
    float* inputs[kMaxChannels];
    float* outputs[kMaxChannels];
    bool connected = true;
    for (int32_t c = 0; c < layout.numAudioInputs; ++c) {
        inputs[c] = instance.ports[layout.audioInput(c)];
        connected = connected && inputs[c] != nullptr;
    }
    for (int32_t c = 0; c < layout.numAudioOutputs; ++c) {
        outputs[c] = instance.ports[layout.audioOutput(c)];
        connected = connected && outputs[c] != nullptr;
    }
    if (connected) {
        instance.plugin->runBlock(inputs, outputs, static_cast<int32_t>(sampleCount));
    }
}

// The meters in plain units, and the latency.
void writeControlOutputs(Instance& instance) {
    const PortLayout& layout = instance.layout;
    for (uint32_t k = 0; k < instance.numControlOutputs; ++k) {
        const uint32_t p = instance.controlOutputs[k];
        float* port = instance.ports[p];
        if (port == nullptr) {
            continue;
        }
        if (layout.ports[p].kind == PortKind::Meter) {
            *port = instance.plugin->getParameterPlain(layout.ports[p].index);
        } else if (layout.ports[p].kind == PortKind::Latency) {
            *port = static_cast<float>(instance.plugin->latency());
        }
    }
}

void run(LV2_Handle handle, uint32_t sampleCount) {
    auto* instance = static_cast<Instance*>(handle);
    readControlInputs(*instance);
    // The first run after a switch-on: the plug-in starts again from the values the host put
    // on the ports, as a VST 2.x host's settings before switching it on. The block frame
    // resets before the block, in the block's floating-point mode.
    if (instance->fresh) {
        instance->fresh = false;
        instance->plugin->requestReset();
    }
    runAudio(*instance, sampleCount);
    writeControlOutputs(*instance);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) {
    auto* instance = static_cast<Instance*>(handle);
    delete instance->plugin;
    delete instance;
}

// The host's GUI thread: the plug-in's picture at the strip's width, or null (no picture,
// a size it refuses, no memory). The surface stays valid until the next render or cleanup.
InlineDisplayImageSurface* render(LV2_Handle handle, uint32_t width, uint32_t maxHeight) {
    auto* instance = static_cast<Instance*>(handle);
    if (instance == nullptr) {
        return nullptr;
    }
    const DisplayImage* image = instance->plugin->renderDisplay(width, maxHeight);
    if (image == nullptr) {
        return nullptr;
    }
    instance->surface = {image->data, image->width, image->height, image->stride};
    return &instance->surface;
}

const InlineDisplayInterface kInlineDisplay = {&render};

const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, kInlineDisplayInterfaceUri) == 0) {
        return &kInlineDisplay;
    }
    return nullptr;
}

// One descriptor per plug-in of the list, in its order. The URIs come from the plug-ins'
// descriptions, which are constant data: the table is complete when the library has been
// loaded.
struct Descriptors {
    LV2_Descriptor records[kMaxPluginsPerLibrary] = {};
    uint32_t count = 0;
};

Descriptors describeAll() {
    Descriptors table;
    const PluginList& plugins = libraryPlugins();
    for (int32_t k = 0; k < plugins.size(); ++k) {
        table.records[k] = {plugins.at(k)->describe().lv2.uri,
                            &instantiate,
                            &connectPort,
                            &activate,
                            &run,
                            &deactivate,
                            &cleanup,
                            &extensionData};
    }
    table.count = static_cast<uint32_t>(plugins.size());
    return table;
}

const Descriptors kDescriptors = describeAll();

// The list's entry a descriptor of this library stands for; null for any other record.
const PluginEntry* entryOf(const LV2_Descriptor* descriptor) {
    for (uint32_t k = 0; k < kDescriptors.count; ++k) {
        if (descriptor == &kDescriptors.records[k]) {
            return libraryPlugins().at(static_cast<int32_t>(k));
        }
    }
    return nullptr;
}

const LV2_Descriptor* descriptorAt(uint32_t index) {
    return index < kDescriptors.count ? &kDescriptors.records[index] : nullptr;
}

} // namespace
} // namespace qvx::lv2

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor*
lv2_descriptor(uint32_t index) {
    return qvx::lv2::descriptorAt(index);
}
