// The LV2 edition's port layout, shared by the library and the generator of its
// description: two audio inputs, two audio outputs, a control input for each
// parameter the user sets, a control output for each meter, then the latency.
#pragma once

#include <cstdint>

namespace qvx::lv2 {

constexpr uint32_t kNumAudioInputs = 2;
constexpr uint32_t kNumAudioOutputs = 2;
// Parameters 0 .. kNumControlInputs - 1 are control inputs; the kNumMeters
// parameters after them are written by the plug-in and go out as meters.
constexpr uint32_t kNumControlInputs = 10;
constexpr uint32_t kNumMeters = 2;

constexpr uint32_t kFirstAudioInput = 0;
constexpr uint32_t kFirstAudioOutput = kFirstAudioInput + kNumAudioInputs;
constexpr uint32_t kFirstControlInput = kFirstAudioOutput + kNumAudioOutputs;
constexpr uint32_t kFirstMeter = kFirstControlInput + kNumControlInputs;
constexpr uint32_t kLatencyPort = kFirstMeter + kNumMeters;
constexpr uint32_t kNumPorts = kLatencyPort + 1;

// Stable identifiers: never changed once released.
constexpr const char* kPluginUri = "urn:orvenna:quessa";
constexpr const char* kPresetUriPrefix = "urn:orvenna:quessa:preset:";
// The library's file name inside the bundle, the same on every architecture.
constexpr const char* kBinaryName = "quessa.so";

} // namespace qvx::lv2
