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
    float* ports[kNumPorts] = {};
    // The control input values last handed to the plug-in, as bits; a cell is
    // written only when its port changed, so an unchanged cell keeps the
    // plug-in's reading of it.
    uint32_t sentBits[kNumControlInputs] = {};
    bool sent[kNumControlInputs] = {};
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
    // The port layout holds every parameter once: the control inputs, then the meters.
    if (plugin->numParameters() != static_cast<int32_t>(kNumControlInputs + kNumMeters) ||
        plugin->numInputs != static_cast<int32_t>(kNumAudioInputs) ||
        plugin->numOutputs != static_cast<int32_t>(kNumAudioOutputs)) {
        delete plugin;
        return nullptr;
    }
    auto* instance = new (std::nothrow) Instance();
    if (instance == nullptr) {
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
    if (port < kNumPorts) {
        instance->ports[port] = static_cast<float*>(data);
    }
}

void activate(LV2_Handle handle) {
    auto* instance = static_cast<Instance*>(handle);
    // Switch-on: prepares when the rate changed, always resets.
    instance->plugin->activate();
    instance->fresh = true;
}

void run(LV2_Handle handle, uint32_t sampleCount) {
    auto* instance = static_cast<Instance*>(handle);
    Plugin& plugin = *instance->plugin;
    float** ports = instance->ports;

    for (uint32_t i = 0; i < kNumControlInputs; ++i) {
        const float* port = ports[kFirstControlInput + i];
        if (port == nullptr) {
            continue;
        }
        const float value = *port;
        const uint32_t bits = bitsOf(value);
        if (!instance->sent[i] || instance->sentBits[i] != bits) {
            plugin.setParameterPlain(static_cast<int32_t>(i), value);
            instance->sentBits[i] = bits;
            instance->sent[i] = true;
        }
    }

    // The first run after a switch-on: the plug-in starts again from the values the host put
    // on the ports, as a VST 2.x host's settings before switching it on. The block frame
    // resets before the block, in the block's floating-point mode.
    if (instance->fresh) {
        instance->fresh = false;
        plugin.requestReset();
    }

    if (sampleCount > 0 && sampleCount <= static_cast<uint32_t>(INT32_MAX)) {
        float* inputs[kNumAudioInputs];
        float* outputs[kNumAudioOutputs];
        bool connected = true;
        for (uint32_t c = 0; c < kNumAudioInputs; ++c) {
            inputs[c] = ports[kFirstAudioInput + c];
            connected = connected && inputs[c] != nullptr;
        }
        for (uint32_t c = 0; c < kNumAudioOutputs; ++c) {
            outputs[c] = ports[kFirstAudioOutput + c];
            connected = connected && outputs[c] != nullptr;
        }
        if (connected) {
            plugin.runBlock(inputs, outputs, static_cast<int32_t>(sampleCount));
        }
    }

    for (uint32_t m = 0; m < kNumMeters; ++m) {
        float* port = ports[kFirstMeter + m];
        if (port != nullptr) {
            const auto index = static_cast<int32_t>(kNumControlInputs + m);
            *port = plugin.parameters[static_cast<size_t>(index)].toPlain(
                plugin.getParameterNormalized(index));
        }
    }
    if (ports[kLatencyPort] != nullptr) {
        *ports[kLatencyPort] = static_cast<float>(plugin.initialDelay);
    }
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

const LV2_Descriptor kDescriptor = {
    kPluginUri, &instantiate, &connectPort, &activate, &run, &deactivate, &cleanup, &extensionData,
};

} // namespace
} // namespace qvx::lv2

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor*
lv2_descriptor(uint32_t index) {
    return index == 0 ? &qvx::lv2::kDescriptor : nullptr;
}
