#pragma once

#include <cstdint>

namespace quessa {

// 63-tap linear-phase half-band low-pass (Kaiser-windowed sinc, beta = 8), used polyphase
// either as a 2x interpolator or as a 2x decimator. The full filter h[m], m = 0..62, has the
// centre tap h[31] = 0.5, the off-centre taps coeffs[i] = h[2i] at odd distances 2i - 31 from
// the centre, and zeros elsewhere; its band edge is a quarter of the processing rate.
//   interpolate: y0[n] = 2 * sum_{j=0..31} coeffs[j] * x[n - j],  y1[n] = x[n - 15]
//   decimate:    z[n]  = 0.5 * s[t - 31] + sum_{j=0..31} coeffs[j] * s[t - 2j]
//                (t the first sample of the pair, s the processing-rate signal)
// The histories are stored twice (mirrored rings), so every window is contiguous and the
// inner loops need no wrap-around test. Interpolator plus decimator delay by 31 host frames.
struct HalfBandFilter {
    static constexpr int32_t kTaps = 63;
    static constexpr int32_t kHalfTaps = 32;
    // Round-trip delay of interpolator plus decimator, in host frames (62 processing frames).
    static constexpr int32_t kRoundTripLatency = 31;

    float coeffs[kHalfTaps] = {};
    float upRing[2 * kHalfTaps] = {};
    int32_t upPos = 0;
    float downRing[2 * kTaps] = {};
    int32_t downPos = 0;

    // Fills coeffs (double-precision design, rounded to float when stored).
    void design();

    // Zeroes both histories; the coefficients stay.
    void clear();

    // One input sample in, two out; y0 is the earlier one.
    void interpolate(float x, float& y0, float& y1) {
        upPos = upPos == 0 ? kHalfTaps - 1 : upPos - 1;
        upRing[upPos] = x;
        upRing[upPos + kHalfTaps] = x;
        const float* r = upRing + upPos;
        float sum = 0.0f;
        for (int32_t j = 0; j < kHalfTaps / 2; ++j) {
            sum += coeffs[j] * (r[j] + r[kHalfTaps - 1 - j]);
        }
        y0 = 2.0f * sum;
        y1 = r[15];
    }

    // Two processing-rate samples in (y0 the earlier), one out. The output is formed after the
    // first sample is stored and before the second is.
    float decimate(float y0, float y1) {
        push(y0);
        const float* r = downRing + downPos;
        float sum = 0.0f;
        for (int32_t j = 0; j < kHalfTaps / 2; ++j) {
            sum += coeffs[j] * (r[2 * j] + r[kTaps - 1 - 2 * j]);
        }
        const float z = 0.5f * r[31] + sum;
        push(y1);
        return z;
    }

private:
    void push(float y) {
        downPos = downPos == 0 ? kTaps - 1 : downPos - 1;
        downRing[downPos] = y;
        downRing[downPos + kTaps] = y;
    }
};

} // namespace quessa
