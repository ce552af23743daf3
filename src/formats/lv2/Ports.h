// The LV2 edition's port layout, computed from the plug-in's description and shared by the
// library and the generator of its Turtle files: the audio inputs, the audio outputs, a
// control input for each parameter the user sets (the bypass included), a control output
// for each meter, then the latency.
#pragma once

#include "framework/Description.h"

#include <cstdint>

namespace qvx::lv2 {

enum class PortKind : int32_t {
    AudioInput,
    AudioOutput,
    ControlInput, // a parameter, in plain units
    Meter,        // a parameter the plug-in writes, in plain units
    Latency,      // the plug-in's latency in frames
};

struct Port {
    PortKind kind = PortKind::Latency;
    int32_t index = 0; // the channel of an audio port, the parameter of a control port
};

// Most audio channels per direction the edition lays out.
constexpr int32_t kMaxChannels = 16;
constexpr uint32_t kMaxPorts = 2 * kMaxChannels + kMaxParameters + 1;

struct PortLayout {
    Port ports[kMaxPorts] = {};
    uint32_t numPorts = 0;
    int32_t numAudioInputs = 0;
    int32_t numAudioOutputs = 0;
    bool valid = false; // false when the description does not fit the bounds above

    // Port number of audio input (or output) channel c.
    uint32_t audioInput(int32_t c) const { return static_cast<uint32_t>(c); }
    uint32_t audioOutput(int32_t c) const { return static_cast<uint32_t>(numAudioInputs + c); }
};

inline PortLayout layoutPorts(const PluginDescription& d) {
    PortLayout layout;
    if (d.numInputs < 0 || d.numInputs > kMaxChannels || d.numOutputs < 0 ||
        d.numOutputs > kMaxChannels || d.numParameters < 0 || d.numParameters > kMaxParameters) {
        return layout;
    }
    const auto add = [&layout](PortKind kind, int32_t index) {
        layout.ports[layout.numPorts++] = Port{kind, index};
    };
    layout.numAudioInputs = d.numInputs;
    layout.numAudioOutputs = d.numOutputs;
    for (int32_t c = 0; c < d.numInputs; ++c) {
        add(PortKind::AudioInput, c);
    }
    for (int32_t c = 0; c < d.numOutputs; ++c) {
        add(PortKind::AudioOutput, c);
    }
    for (int32_t i = 0; i < d.numParameters; ++i) {
        if (d.parameters[i].role != ParamRole::Meter) {
            add(PortKind::ControlInput, i);
        }
    }
    for (int32_t i = 0; i < d.numParameters; ++i) {
        if (d.parameters[i].role == ParamRole::Meter) {
            add(PortKind::Meter, i);
        }
    }
    add(PortKind::Latency, 0);
    layout.valid = true;
    return layout;
}

} // namespace qvx::lv2
