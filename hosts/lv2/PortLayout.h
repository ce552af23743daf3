// The ports of an LV2 plug-in as this host numbers them: the audio inputs, the audio
// outputs, the control inputs, the meters (control outputs), then the latency (a control
// output), from 0 in that order. The caller gives the counts: a plug-in's released numbers,
// or the layout derived from its description.
#pragma once

#include "framework/Description.h"

#include <cstdint>

namespace lv2host {

struct PortLayout {
    uint32_t audioInputs = 0;
    uint32_t audioOutputs = 0;
    uint32_t controlInputs = 0;
    uint32_t meters = 0;

    // Port numbers: of audio input (output) channel c, of control input i, of meter m.
    constexpr uint32_t audioInput(uint32_t c) const { return c; }
    constexpr uint32_t audioOutput(uint32_t c) const { return audioInputs + c; }
    constexpr uint32_t controlInput(uint32_t i) const { return audioInputs + audioOutputs + i; }
    constexpr uint32_t meter(uint32_t m) const { return controlInput(controlInputs) + m; }
    constexpr uint32_t latency() const { return meter(meters); }
    constexpr uint32_t ports() const { return latency() + 1; }
    // An audio port (connected per run) rather than a control port (connected to a cell).
    constexpr bool isAudio(uint32_t port) const { return port < controlInput(0); }
};

// The layout of a plug-in described by `d`: its channels as audio ports, a control input for
// each parameter the user sets (every role but Meter, in parameter order), a meter port for
// each meter.
PortLayout layoutOf(const qvx::PluginDescription& d);

// The control input of layoutOf(d) that carries parameter `parameter`; -1 for a meter or a
// parameter `d` does not have.
int32_t controlInputOf(const qvx::PluginDescription& d, int32_t parameter);

} // namespace lv2host
