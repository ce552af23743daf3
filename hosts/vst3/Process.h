// The process data of one block as a host hands it over: one main bus each way with the
// host's channel buffers of 32-bit samples, realtime mode, and the block's parameter changes
// in and out. It points into itself, so it stays where it was made.
#pragma once

#include <travesty/audio_processor.h>

#include <cstdint>

namespace vst3host {

struct ProcessData {
    ProcessData(float** inputs, float** outputs, int32_t channels, int32_t frames,
                v3_param_changes** inputChanges, v3_param_changes** outputChanges);
    ProcessData(const ProcessData&) = delete;
    ProcessData& operator=(const ProcessData&) = delete;

    v3_audio_bus_buffers inputs{};
    v3_audio_bus_buffers outputs{}; // the plug-in sets its channel_silence_bitset
    v3_process_data data{};
};

} // namespace vst3host
