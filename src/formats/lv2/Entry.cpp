// The LV2 edition's library: the descriptor with the instance callbacks. A thin
// adapter: the ports carry plain values, the plug-in's value cells normalized
// ones, and the framework's block frame does the rest of the audio callback.
#include "formats/lv2/Ports.h"
#include "framework/Plugin.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace qvx::lv2 {
namespace {

// Frames the plug-in is prepared for until a longer run grows it; LV2 hosts do
// not say their block size without the options feature.
constexpr int32_t kAssumedBlockSize = 4096;

struct Instance {
    Plugin* plugin = nullptr;
    PortLayout layout;
    float* ports[kMaxPorts] = {};
    // The control input values last handed to the plug-in, as bits, by parameter; a cell is
    // written only when its port changed, so an unchanged cell keeps the plug-in's reading
    // of it.
    uint32_t sentBits[kMaxParameters] = {};
    bool sent[kMaxParameters] = {};
    // Set by activate: the first run starts from the ports' values.
    bool fresh = false;
};

uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// ---- Descriptor callbacks ------------------------------------------------------

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    Plugin* plugin = createPlugin();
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
    instance->plugin = plugin;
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
    for (uint32_t p = 0; p < layout.numPorts; ++p) {
        const float* port = instance.ports[p];
        if (layout.ports[p].kind != PortKind::ControlInput || port == nullptr) {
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
    for (uint32_t p = 0; p < layout.numPorts; ++p) {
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

const void* extensionData(const char*) {
    return nullptr;
}

// The URI comes from the plug-in's description, which is constant data: the descriptor is
// complete when the library has been loaded.
const LV2_Descriptor kDescriptor = {
    describePlugin().lv2.uri, &instantiate, &connectPort, &activate, &run, &deactivate, &cleanup,
    &extensionData,
};

} // namespace
} // namespace qvx::lv2

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor*
lv2_descriptor(uint32_t index) {
    return index == 0 ? &qvx::lv2::kDescriptor : nullptr;
}
