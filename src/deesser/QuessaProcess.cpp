// Quessa: the block frame around the DSP core. A block is cut into chunks of at most 128
// frames; each processed frame is crossfaded with the dry input delayed by the core's
// latency, so switching "power" fades between two time-aligned signals.
#include "deesser/Quessa.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quessa {

void Quessa::process(qvx::ProcessBlock& block) {
    if (block.numOutputs < channels || block.inputs == nullptr || block.numInputs < channels ||
        block.numSamples < 1) {
        return;
    }
    // A host may hand over a null channel: leave the block alone rather than crash.
    if (block.outputs == nullptr) {
        return;
    }
    // Quessa Mono has one channel: where the frame reads or writes a second (the silence scan,
    // the sleep), it is the first.
    const float* inL = block.inputs[0];
    const float* inR = block.inputs[channels - 1];
    float* outL = block.outputs[0];
    float* outR = block.outputs[channels - 1];
    if (inL == nullptr || inR == nullptr || outL == nullptr || outR == nullptr) {
        return;
    }
    const int32_t n = block.numSamples;

    const ParameterSnapshot& snapshot = readBlockParameters();
    const float target = snapshot.powerTarget;

    bool silentInput = false;
    if (skipSilentBlock(inL, inR, outL, outR, n, snapshot, silentInput)) {
        return;
    }
    processChunks(inL, inR, outL, outR, n, target);
    updateMeters(n);
    decideSleep(silentInput, n, target, outL, outR, snapshot);
    reportPendingParameters();
}

const ParameterSnapshot& Quessa::readBlockParameters() {
    bool same = blockSnapshotValid;
    for (int32_t i = 0; i < kNumAudibleParameters && same; ++i) {
        const float v = getParameterNormalized(i);
        same = std::memcmp(&v, &blockSnapshot.normalized[i], sizeof v) == 0;
    }
    if (!same) {
        blockSnapshot = readParameters();
        blockSnapshotValid = true;
        core.applyParams(blockSnapshot.params);
    }
    return blockSnapshot;
}

void Quessa::processChunks(const float* inL, const float* inR, float* outL, float* outR,
                           int32_t frames, float target) {
    const float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    for (int32_t m = 0; m < frames;) {
        const int32_t c = std::min(kChunkFrames, frames - m);
        // The whole chunk is read before any of it is written: outputs may be the inputs.
        for (int32_t ch = 0; ch < channels; ++ch) {
            std::copy(in[ch] + m, in[ch] + m + c, dryLine[ch] + kLatencyFrames);
        }
        // Quessa Mono runs the core's mono path: its output is the stereo path's left channel
        // for the same signal on both, bit for bit, at a lower cost.
        if (channels == 1) {
            core.processMono(dryLine[0] + kLatencyFrames, scratchOut[0], c);
        } else {
            core.process(dryLine[0] + kLatencyFrames, dryLine[1] + kLatencyFrames, scratchOut[0],
                         scratchOut[1], c);
        }

        // While the power switch fades, frame by frame with the fused crossfade; dry[i] is
        // dryLine[ch][i], the input kLatencyFrames frames earlier.
        int32_t i = 0;
        for (; i < c && powerMix != target; ++i) {
            if (powerMix < target) {
                powerMix = std::min(powerMix + powerStep, target);
            } else if (powerMix > target) {
                powerMix = std::max(powerMix - powerStep, target);
            }
            for (int32_t ch = 0; ch < channels; ++ch) {
                const float dry = dryLine[ch][i];
                out[ch][m + i] = std::fmaf(powerMix, scratchOut[ch][i] - dry, dry);
            }
        }
        // The mix rests at the target, 0 or 1 (the core's NEON copy where it runs one).
        for (int32_t ch = 0; ch < channels; ++ch) {
            core.crossfadeAtRest(powerMix, scratchOut[ch], dryLine[ch], out[ch] + m, i, c);
            std::copy(dryLine[ch] + c, dryLine[ch] + c + kLatencyFrames, dryLine[ch]);
        }
        m += c;
    }
}

} // namespace quessa
