// A stereo block the edition tests feed to the plug-in block after block: two tones (the right
// channel the left one inverted) running on from block to block, or digital silence, in
// buffers allocated once (so a heap test sees none of the host's allocations while it counts).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace quessa::testing {

struct ToneBlock {
    static constexpr uint32_t kFrames = 256;

    std::vector<float> in[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    uint32_t position = 0;

    // The next block of the tones, or silence.
    void fill(bool silent) {
        for (uint32_t n = 0; n < kFrames; ++n, ++position) {
            const float x = silent ? 0.0f
                                   : 0.4f * std::sin(0.9f * static_cast<float>(position)) +
                                         0.2f * std::sin(0.05f * static_cast<float>(position));
            in[0][n] = x;
            in[1][n] = -x;
        }
    }
};

} // namespace quessa::testing
