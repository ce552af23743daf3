// Scans of a stereo block for the silence sleep: whether both channels are digital
// silence, and their peak.
#pragma once

#include "dsp/Simd.h"

#include <cmath>
#include <cstdint>

namespace quessa {

// True when every sample of both channels is zero. -0.0 compares equal to 0.0; a NaN does
// not and counts as sound. Sixteen frames of both channels are compared four at a time
// before the first test.
inline bool bothSilent(const float* left, const float* right, int32_t frames) {
    const simd::f4 zero = simd::splat(0.0f);
    int32_t i = 0;
    for (; i + 16 <= frames; i += 16) {
        simd::i4 sound = (simd::load(left + i) != zero) | (simd::load(right + i) != zero);
        for (int32_t k = 4; k < 16; k += 4) {
            sound |= (simd::load(left + i + k) != zero) | (simd::load(right + i + k) != zero);
        }
        if ((sound[0] | sound[1] | sound[2] | sound[3]) != 0) {
            return false;
        }
    }
    for (; i < frames; ++i) {
        if (left[i] != 0.0f || right[i] != 0.0f) {
            return false;
        }
    }
    return true;
}

// The largest magnitude of both channels; NaN samples are ignored.
inline float stereoPeak(const float* left, const float* right, int32_t frames) {
    float peak = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        const float a = std::fabs(left[i]);
        const float b = std::fabs(right[i]);
        if (a > peak) {
            peak = a;
        }
        if (b > peak) {
            peak = b;
        }
    }
    return peak;
}

} // namespace quessa
