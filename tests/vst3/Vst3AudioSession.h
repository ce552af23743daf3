// The audio-thread session the VST 3 edition's real-time tests run: phases of blocks, each
// starting with a parameter change (every control, the bypass, a program) or none, over
// sound or digital silence long enough for the plug-in to sleep, then waking it. Each block
// is one process call followed by a flush without audio.
#pragma once

#include "vst3/Factory.h"
#include "vst3/Instance.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace quessa::testing::vst3session {

constexpr int32_t kBlock = 256;
constexpr v3_param_id kNone = 0xFFFFFFFFu;

struct Phase {
    const char* name;
    v3_param_id id; // kNone: no change; kProgramChange: the program-change parameter
    double value;
    bool silent;
    int blocks;
};
constexpr v3_param_id kProgramChange = 0xFFFFFFFEu;

constexpr Phase kPhases[] = {
    {"first blocks", kNone, 0.0, false, 4},
    {"threshold", 2, 0.1, false, 4},
    {"range", 3, 0.7, false, 2},
    {"shape", 4, 0.0, false, 2},
    {"listen", 5, 1.0, false, 2},
    {"release", 6, 0.9, false, 2},
    {"width", 7, 0.6, false, 2},
    {"cut offset", 8, 0.8, false, 2},
    {"output", 0, 0.2, false, 2},
    {"bypass", 9, 1.0, false, 4},
    {"bypass off", 9, 0.0, false, 4},
    {"program", kProgramChange, 0.5, false, 4},
    {"silence until asleep", kNone, 0.0, true, 600},
    {"change while asleep", 2, 0.2, true, 4},
    {"wake", kNone, 0.0, false, 4},
};

class Session {
public:
    explicit Session(vst3host::Instance& vst3)
        : vst3_(vst3), program_(vst3host::programParameter(vst3.controller)) {}

    // The block's input and its one parameter change, prepared before the audio part.
    void prepare(const Phase& phase, int block) {
        for (int32_t n = 0; n < kBlock; ++n, ++position_) {
            const float t = static_cast<float>(position_);
            const float x =
                phase.silent ? 0.0f : 0.4f * std::sin(0.9f * t) + 0.2f * std::sin(0.05f * t);
            in_[0][static_cast<size_t>(n)] = x;
            in_[1][static_cast<size_t>(n)] = -x;
        }
        if (block == 0 && phase.id != kNone) {
            vst3_.input.set(phase.id == kProgramChange ? program_ : phase.id, phase.value);
        }
    }
    // The audio part: one block and one flush. Allocates nothing in this program.
    v3_result run() {
        const v3_result rc = vst3_.process(inputs_, outputs_, kBlock);
        return rc == V3_OK ? vst3_.process(nullptr, nullptr, 0) : rc;
    }

private:
    vst3host::Instance& vst3_;
    v3_param_id program_;
    std::vector<float> in_[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> out_[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* inputs_[2] = {in_[0].data(), in_[1].data()};
    float* outputs_[2] = {out_[0].data(), out_[1].data()};
    uint32_t position_ = 0;
};

} // namespace quessa::testing::vst3session
