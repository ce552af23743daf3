// Quessa: the block frame around the DSP core. A block is cut into chunks of at most 128
// frames; each processed frame is crossfaded with the dry input delayed by the core's
// latency, so switching "power" fades between two time-aligned signals.
#include "deesser/Quessa.h"

#include <algorithm>
#include <cmath>

namespace quessa {

namespace {

// The ring slot written kLatencyFrames frames before slot `position`.
constexpr int32_t kDryOffset = kBypassRingSize - kLatencyFrames;

} // namespace

void Quessa::process(qvx::ProcessBlock& block) {
    if (block.numOutputs < 2 || block.inputs == nullptr || block.numInputs < 2 ||
        block.numSamples < 1) {
        return;
    }
    // A host may hand over a null channel: leave the block alone rather than crash.
    if (block.outputs == nullptr) {
        return;
    }
    const float* inL = block.inputs[0];
    const float* inR = block.inputs[1];
    float* outL = block.outputs[0];
    float* outR = block.outputs[1];
    if (inL == nullptr || inR == nullptr || outL == nullptr || outR == nullptr) {
        return;
    }
    const int32_t n = block.numSamples;

    const ParameterSnapshot snapshot = readParameters();
    core.applyParams(snapshot.params);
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

void Quessa::processChunks(const float* inL, const float* inR, float* outL, float* outR,
                           int32_t frames, float target) {
    for (int32_t m = 0; m < frames;) {
        const int32_t c = std::min(kChunkFrames, frames - m);
        // The whole chunk is read before any of it is written: outputs may be the inputs.
        std::copy(inL + m, inL + m + c, scratchIn[0]);
        std::copy(inR + m, inR + m + c, scratchIn[1]);
        core.process(scratchIn[0], scratchIn[1], scratchOut[0], scratchOut[1], c);

        for (int32_t i = 0; i < c; ++i) {
            if (powerMix < target) {
                powerMix = std::min(powerMix + powerStep, target);
            } else if (powerMix > target) {
                powerMix = std::max(powerMix - powerStep, target);
            }
            float* out[2] = {outL, outR};
            for (int32_t ch = 0; ch < 2; ++ch) {
                BypassRing& ring = bypassDelay[ch];
                ring.samples[ring.position] = scratchIn[ch][i];
                const float dry = ring.samples[(ring.position + kDryOffset) % kBypassRingSize];
                const float wet = scratchOut[ch][i];
                out[ch][m + i] = std::fmaf(powerMix, wet - dry, dry);
                ring.position = (ring.position + 1) % kBypassRingSize;
            }
        }
        m += c;
    }
}

} // namespace quessa
