#pragma once

#include "dsp/FastMath.h"

#include <cmath>

namespace quessa {

// sqrt(2) in single precision: the high shelf's damping k (Q = 1/sqrt2) and its band weight.
constexpr float kSqrt2 = 1.4142135f;

// Tuning of a linear trapezoidal (zero-delay-feedback) state-variable filter, shared by both
// channels. With g = tan(pi * fc / rate) and k = 1 / Q:
//   a1 = 1 / (g * (g + k) + 1),  a2 = g * a1,  a3 = g * a2.
// g >= 0 and k > 0 keep the denominator >= 1, so a1 is in (0, 1] and never divides by zero;
// g = 0 gives a filter whose band output stays 0.
struct SvfCoeffs {
    float k = 1.0f;
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;

    void setTuning(float g, float damping) {
        k = damping;
        a1 = 1.0f / fusedMulAdd(g, g + damping, 1.0f);
        a2 = g * a1;
        a3 = g * a2;
    }
};

// The band and low outputs of one filter step; high = x - k * band - low where it is needed.
struct SvfOutput {
    float band;
    float low;
};

// Integrator states of one filter for one channel. Per sample x:
//   t = x - ic2eq
//   band = a1 * ic1eq + a2 * t
//   low  = ic2eq + a2 * ic1eq + a3 * t
//   ic1eq <- 2 * band - ic1eq,  ic2eq <- 2 * low - ic2eq
// The trapezoidal integrators are unconditionally stable for any g >= 0, k > 0, and k * band
// is the normalised band-pass (gain 1 at the tuning frequency).
struct SvfState {
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;

    void clear() {
        ic1eq = 0.0f;
        ic2eq = 0.0f;
    }

    SvfOutput tick(float x, const SvfCoeffs& c) {
        const float t = x - ic2eq;
        const float band = c.a1 * ic1eq + c.a2 * t;
        const float low = ic2eq + c.a2 * ic1eq + c.a3 * t;
        ic1eq = 2.0f * band - ic1eq;
        ic2eq = 2.0f * low - ic2eq;
        return {band, low};
    }
};

// Bell cut on the delayed signal e with cut gain u (u = 1: no cut):
//   delta = (1 - u^2) * k * band,  k = 1 / Width, the bell filter's own damping
// k * band is the normalised band-pass, so e - delta has gain u^2 at the tuning frequency and
// 1 far from it, with a bandwidth set by k alone. The scale is the filter's own k rather than
// the latest Width: both are 1 / Width once the filter is retuned, and between a Width change
// and the next coefficient update a fresh 1 / Width against the old band output would cut the
// band by up to 40 times the intended amount (Width 12 -> 0.3), a loud burst instead of a
// cut. With u = 1 the factor 1 - u^2 is exactly 0, so the delta is exactly 0.
inline float bellDelta(SvfState& s, const SvfCoeffs& c, float e, float u) {
    const float band = s.tick(e, c).band;
    return (1.0f - u * u) * c.k * band;
}

// High-shelf cut on e, the filter tuned with k = sqrt2 and g = gc * sqrt(gain target):
//   high = e - sqrt2 * band - low
//   delta = (1 - u) * sqrt2 * band + (1 - u^2) * high
// so e - delta = low + u * sqrt2 * band + u^2 * high: gain 1 at low frequencies, u^2 at high
// ones, u at the tuning frequency (half the cut in dB). Both factors are exactly 0 at u = 1.
inline float shelfDelta(SvfState& s, const SvfCoeffs& c, float e, float u) {
    const SvfOutput o = s.tick(e, c);
    const float high = e - kSqrt2 * o.band - o.low;
    return (1.0f - u) * kSqrt2 * o.band + (1.0f - u * u) * high;
}

} // namespace quessa
