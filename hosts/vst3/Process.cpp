/*
 * Describes one realtime block of 32-bit samples by pointers alone, so the caller's buffers and
 * change lists must outlive the process call.
 */
#include "vst3/Process.h"

namespace vst3host {

ProcessData::ProcessData(float** inputs, float** outputs, int32_t channels, int32_t frames,
                         v3_param_changes** inputChanges, v3_param_changes** outputChanges) {
    // The parameters inputs and outputs hide the members of the same name, hence this.
    this->inputs.num_channels = channels;
    this->inputs.channel_buffers_32 = inputs;
    this->outputs.num_channels = channels;
    this->outputs.channel_buffers_32 = outputs;
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = frames;
    data.num_input_buses = 1;
    data.num_output_buses = 1;
    data.inputs = &this->inputs;
    data.outputs = &this->outputs;
    data.input_params = inputChanges;
    data.output_params = outputChanges;
}

} // namespace vst3host
