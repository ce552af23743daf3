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
    // The centre tap's index, and its distance from either end.
    static constexpr int32_t kCentre = kTaps / 2;
    // The off-centre taps, and the symmetric pairs of them each output sums.
    static constexpr int32_t kHalfTaps = 32;
    static constexpr int32_t kPairs = kHalfTaps / 2;
    // A polyphase branch's window: the current sample and the 31 before it.
    static constexpr int32_t kBranchSpan = kHalfTaps - 1;
    // The interpolator's other phase is the input this many samples back (the centre tap).
    static constexpr int32_t kCentreDelay = kPairs - 1;
    // The centre tap, and the interpolator's gain that makes up for the zeros stuffed between
    // the input samples.
    static constexpr float kCentreTap = 0.5f;
    static constexpr float kInterpolationGain = 2.0f;
    // Round-trip delay of interpolator plus decimator, in host frames (62 processing frames):
    // 15.5 host frames each way, the distance of the centre tap from either end.
    static constexpr int32_t kRoundTripLatency = 31;
    static_assert(kRoundTripLatency == kCentre, "each filter delays by its centre tap");
    static_assert(kBranchSpan == kCentre, "a branch takes every other tap of the filter");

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
        for (int32_t j = 0; j < kPairs; ++j) {
            sum += coeffs[j] * (r[j] + r[kBranchSpan - j]);
        }
        y0 = kInterpolationGain * sum;
        y1 = r[kCentreDelay];
    }

    // Two processing-rate samples in (y0 the earlier), one out. The output is formed after the
    // first sample is stored and before the second is.
    float decimate(float y0, float y1) {
        push(y0);
        const float* r = downRing + downPos;
        float sum = 0.0f;
        for (int32_t j = 0; j < kPairs; ++j) {
            sum += coeffs[j] * (r[2 * j] + r[kTaps - 1 - 2 * j]);
        }
        const float z = kCentreTap * r[kCentre] + sum;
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
