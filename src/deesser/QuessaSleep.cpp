// Quessa: silence sleep. Once the input has been digital silence for long enough that
// everything in the core has died away, blocks of silence are skipped (zeros written, the
// core not run) until sound arrives or an audible parameter changes. On waking the core's
// update cadences move on by the skipped frames, so it continues as if it had run.
#include "deesser/Quessa.h"

#include <algorithm>
#include <cmath>

#include "dsp/SilenceScan.h"

namespace quessa {

namespace {

// ln(1e-10) / 4: an envelope of 4.0 takes ln(1e-10 / 4) / ln(1 - releaseCoeff) processing
// frames to fall to 1e-10.
constexpr float kTailLogRatio = -24.412146f;
constexpr float kQuietPeak = 0.0000001f;
constexpr float kQuietEnvelope = 4.0f;
constexpr float kTailEnvelope = 1e-10f;
// The hangover is the release tail plus the latency, never less than kMinHangover.
constexpr int32_t kMinReleaseTail = kMinHangover - kLatencyFrames;
constexpr float kMaxReleaseTail = 1.0e9f;

// Host frames the release tail of an envelope of 4.0 lasts, plus the latency.
int32_t hangoverFor(float releaseCoeff, int32_t oversampleFactor) {
    const float tail = std::ceil(kTailLogRatio / std::log(1.0f - releaseCoeff) /
                                 static_cast<float>(oversampleFactor));
    int32_t frames = kMinReleaseTail;
    if (tail > static_cast<float>(kMinReleaseTail)) { // false for a NaN
        frames = tail < kMaxReleaseTail ? static_cast<int32_t>(tail)
                                        : static_cast<int32_t>(kMaxReleaseTail);
    }
    return frames + kLatencyFrames;
}

} // namespace

bool Quessa::skipSilentBlock(const float* inL, const float* inR, float* outL, float* outR,
                             int32_t frames, const ParameterSnapshot& snapshot, bool& silentInput) {
    silentInput = bothSilent(inL, inR, frames);
    if (!asleep) {
        skippedSamples = 0;
        return false;
    }
    if (!silentInput) {
        wake();
        return false;
    }
    for (int32_t j = 0; j < kNumAudibleParameters; ++j) {
        if (snapshot.normalized[j] != sleepSnapshot[j]) {
            wake();
            return false;
        }
    }
    skippedSamples += frames;
    std::fill(outL, outL + frames, 0.0f);
    std::fill(outR, outR + frames, 0.0f);
    updateMeters(frames);
    reportPendingParameters();
    return true;
}

void Quessa::wake() {
    asleep = false;
    if (skippedSamples != 0) {
        core.skipFrames(skippedSamples);
        skippedSamples = 0; // frames are handed to the core only once
    }
}

void Quessa::decideSleep(bool silentInput, int32_t frames, float target, const float* outL,
                         const float* outR, const ParameterSnapshot& snapshot) {
    const int32_t newHangover = hangoverFor(core.releaseCoeff(), core.oversampleFactor());
    bool steady = true;
    if (newHangover != hangover) {
        // A longer release tail restarts the quiet run; a shorter one keeps it.
        steady = newHangover <= hangover;
        hangover = newHangover;
    }

    if (silentInput && steady) {
        const float e0 = core.envelope(0);
        const float e1 = core.envelope(1);
        const bool quiet = stereoPeak(outL, outR, frames) < kQuietPeak && powerMix == target &&
                           e0 <= kQuietEnvelope && e1 <= kQuietEnvelope && core.isSettled();
        if (quiet) {
            quietSamples += frames;
            if (quietSamples >= hangover) {
                // The release tail must really be gone, not just inaudible.
                const float g = core.gain();
                const bool tailGone = e0 <= kTailEnvelope && e1 <= kTailEnvelope &&
                                      core.gainTarget() == 1.0f && g + core.gainStep() == g &&
                                      std::fmaf(1.0f - g, 0.125f, g) == g;
                if (!tailGone) {
                    quietSamples = 0;
                }
            }
        } else {
            quietSamples = 0;
        }
    } else {
        quietSamples = 0;
    }

    if (quietSamples >= hangover) {
        asleep = true;
        // The values the core was given for this block, not the cells as they are now: a
        // value written during the block has not reached the core yet and must still wake
        // the plug-in, or it would sleep with the core unsettled and glide after waking.
        for (int32_t j = 0; j < kNumAudibleParameters; ++j) {
            sleepSnapshot[j] = snapshot.normalized[j];
        }
        sleepSnapshot[kGainRed] = 0.0f; // the meters never wake the plug-in
        sleepSnapshot[kDetector] = 0.0f;
    }
}

} // namespace quessa
