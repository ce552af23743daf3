// The core's sample path: the registers of a batch's frames, their two half-steps, the two
// passes over a batch and the oversampled batch's named steps. Included by DeessCore.cpp and by the
// copies of the path compiled for other instruction sets (DeessCoreNeon.cpp): the templates take
// the instruction set's tag (simd::Isa, in the namespace of the translation unit's vector
// variant), so every copy has its own symbols.
#pragma once

#include "dsp/DeessCore.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace quessa {
namespace path {

// Groups of four outputs the half-band filters compute together where they build their windows
// from whole vectors (simd::kExtractWindows).
// Two groups on arm64 (32 vector registers); one on armhf, whose 16 quad registers take the
// taps, the sum and the vectors in use but not those of a second group.
#if defined(__aarch64__)
constexpr int kHalfBandGroups = 2;
#else
constexpr int kHalfBandGroups = 1;
#endif

} // namespace path

namespace path {

// The cut gain's ramp, u += step every frame: in every lane of a vector, or on armhf in a
// scalar register (VFP's single registers overlay NEON's low quad registers, where a vector
// would hold one of the sixteen). The same additions either way. rampOf makes a ramp value,
// lanesOf gives it in every lane, valueOf as one float.
#if defined(__arm__)
template <class Isa> using Ramp = float;
template <class Isa> QUESSA_ALWAYS_INLINE inline Ramp<Isa> rampOf(float u) {
    return u;
}
template <class Isa> QUESSA_ALWAYS_INLINE inline simd::f4 lanesOf(Ramp<Isa> u) {
    return simd::splat(u);
}
template <class Isa> QUESSA_ALWAYS_INLINE inline float valueOf(Ramp<Isa> u) {
    return u;
}
#else
template <class Isa> using Ramp = simd::f4;
template <class Isa> QUESSA_ALWAYS_INLINE inline Ramp<Isa> rampOf(float u) {
    return simd::splat(u);
}
template <class Isa> QUESSA_ALWAYS_INLINE inline simd::f4 lanesOf(Ramp<Isa> u) {
    return u;
}
template <class Isa> QUESSA_ALWAYS_INLINE inline float valueOf(Ramp<Isa> u) {
    return u[0];
}
#endif

// f(i, integral_constant<K>()...) for K = 0..N-1: a fixed number of steps written out, each
// step's index a compile-time constant.
template <class F, int32_t... K>
QUESSA_ALWAYS_INLINE inline void expand(const F& f, int32_t i,
                                        std::integer_sequence<int32_t, K...>) {
    f(i, std::integral_constant<int32_t, K>()...);
}

// One smoothing step v + c * (t - v), unfused, as the frame computes it.
inline bool restsAt(float v, float t, float c) {
    return v + c * (t - v) == v;
}

} // namespace path

// The registers of the sample path during a batch's passes: the filter states, the control
// values a frame changes and copies of the constants it reads, all local so that the compiler
// keeps them in registers between frames (stores to the audio buffers cannot touch them).
template <class Isa> struct DeessCore::Lanes {
    simd::f4 detectorIc1;
    simd::f4 detectorIc2;
    simd::f4 cutIc1;
    simd::f4 cutIc2;
    simd::f4 envelope;
    simd::f4 detectorA1;
    simd::f4 detectorA2;
    simd::f4 detectorA3;
    simd::f4 cutA1;
    simd::f4 cutA2;
    simd::f4 cutA3;
    simd::f4 attack;
    simd::f4 release;
    simd::f4 cutScales; // {k bell, k bell, sqrt2, sqrt2}
    // The bell's coefficients a1, a2, a3 each in all lanes, for the gain plans' first halves.
    simd::f4 bellA1;
    simd::f4 bellA2;
    simd::f4 bellA3;
    path::Ramp<Isa> gain;     // the cut gain u
    path::Ramp<Isa> gainStep; // its ramp's step
    int32_t gainCountdown;
    // The gain computer's side, ahead of the cut: its countdown, the ramp's value before its
    // next update frame, and the plans written and taken.
    int32_t planCountdown;
    float planGain;
    GainPlan* nextPlan;         // where the detector pass writes its next gain plan
    const GainPlan* planToTake; // and the cut pass takes its next
    float outputGain;
    float mixOutput;
    float mixDelta;
    float mixDetector;
    float mixShelf;
    float outputCoeff;
    float outputGainTarget;
    float mixCoeff;
    MixWeights targets;
    // The output mix weights in all four lanes: detector, output times output gain, delta,
    // shelf; refreshed after each smoothing step.
    simd::f4 detectorWeight;
    simd::f4 outputWeight;
    simd::f4 deltaWeight;
    simd::f4 shelfWeight;
    // False while every smoother rests where one more step gives back its value: the steps
    // are then skipped, which changes nothing.
    bool smoothing;
    std::ptrdiff_t lookahead;

    QUESSA_ALWAYS_INLINE void setWeights() {
        detectorWeight = simd::splat(mixDetector);
        outputWeight = simd::splat(mixOutput * outputGain);
        deltaWeight = simd::splat(mixDelta);
        shelfWeight = simd::splat(mixShelf);
    }

    // The detector's and the bell's coefficients, as a coefficient update leaves them.
    QUESSA_ALWAYS_INLINE void setDetectorCoeffs(const SvfCoeffs& c, const SvfCoeffs& bell) {
        detectorA1 = simd::splat(c.a1);
        detectorA2 = simd::splat(c.a2);
        detectorA3 = simd::splat(c.a3);
        bellA1 = simd::splat(bell.a1);
        bellA2 = simd::splat(bell.a2);
        bellA3 = simd::splat(bell.a3);
    }

    QUESSA_ALWAYS_INLINE void setCutCoeffs(const SvfCoeffs& bell, const SvfCoeffs& shelf) {
        cutA1 = simd::make(bell.a1, bell.a1, shelf.a1, shelf.a1);
        cutA2 = simd::make(bell.a2, bell.a2, shelf.a2, shelf.a2);
        cutA3 = simd::make(bell.a3, bell.a3, shelf.a3, shelf.a3);
        cutScales = simd::make(bell.k, bell.k, kSqrt2, kSqrt2);
    }

    // Whether the smoothers still move: false where one more step gives back every value.
    QUESSA_ALWAYS_INLINE void checkSmoothing() {
        smoothing = !(path::restsAt(outputGain, outputGainTarget, outputCoeff) &&
                      path::restsAt(mixOutput, targets.output, mixCoeff) &&
                      path::restsAt(mixDelta, targets.delta, mixCoeff) &&
                      path::restsAt(mixDetector, targets.detector, mixCoeff) &&
                      path::restsAt(mixShelf, targets.shelf, mixCoeff));
    }
};

namespace path {

// Mono where each lane costs its own instructions (VFP, four plain floats per simd::f4): after
// each half, the right channel's lanes take the left one's values, which the stereo path
// computes from equal inputs anyway; their own arithmetic is then dead and the compiler drops
// it. The detector's lanes and its look-ahead entry {x L, x R, d L, d R}:
template <class Lanes>
QUESSA_ALWAYS_INLINE inline void mirrorDetector(Lanes& v, simd::f4Data& entry) {
    v.detectorIc1.v[1] = v.detectorIc1.v[0];
    v.detectorIc2.v[1] = v.detectorIc2.v[0];
    v.envelope.v[1] = v.envelope.v[0];
    entry.v[1] = entry.v[0];
    entry.v[3] = entry.v[2];
}

// and the cut filters' lanes {bell L, bell R, shelf L, shelf R}.
template <class Lanes> QUESSA_ALWAYS_INLINE inline void mirrorCut(Lanes& v) {
    v.cutIc1.v[1] = v.cutIc1.v[0];
    v.cutIc1.v[3] = v.cutIc1.v[2];
    v.cutIc2.v[1] = v.cutIc2.v[0];
    v.cutIc2.v[3] = v.cutIc2.v[2];
}

// For four consecutive positions i (x pointing at the first one's newest sample x[i]):
//   sum_{j=0..15} c[j] * (x[i - j] + x[i - 31 + j]),  added up in order of j,
// the symmetric half of the half-band filter's taps, as HalfBandFilter adds it per output.
template <class Isa>
QUESSA_ALWAYS_INLINE inline simd::f4 halfBandSums(const simd::f4Data* c, const float* x) {
    constexpr int32_t kSpan = HalfBandFilter::kBranchSpan;
    simd::f4 sum = simd::splat(0.0f);
    for (int32_t j = 0; j < HalfBandFilter::kPairs; ++j) {
        sum = simd::mulAdd(sum, simd::load(c[j]), simd::load(x - j) + simd::load(x - kSpan + j));
    }
    return sum;
}

// The same sums for N groups of four consecutive positions (x, x + 4, ..., x + 4N - 4), with
// every window built from whole vectors: the newer windows x[i - j] from the vectors at
// x - 16, x - 12, ..., x + 4N - 4 ("first"), the older ones x[i - 31 + j] from those at x - 31,
// x - 27, ..., x + 4N - 19 ("second"), taking lanes across two neighbours with simd::extract.
// Each group's window of one tap is another group's window of the tap four further on, so the
// groups share their vectors (each is loaded where a tap first needs it, and the compiler keeps
// it while later taps do). The taps come four to a vector (`c`, taps 4m..4m+3) and multiply by
// lane. Each output still adds its 16 products in order of j. Reads x[-31] to x[4N - 1], as the
// N groups' own sums do.
template <class Isa, int N> struct HalfBandBlocks {
    static constexpr int kPairs = HalfBandFilter::kPairs;
    static constexpr int kSpan = HalfBandFilter::kBranchSpan;
    const float* first;  // x - 16
    const float* second; // x - 31

    // Four floats from M floats past p.
    template <int M> QUESSA_ALWAYS_INLINE static simd::f4 window(const float* p) {
        if constexpr (M % 4 == 0) {
            return simd::load(p + M);
        } else {
            return simd::extract<M % 4>(simd::load(p + M - M % 4), simd::load(p + M - M % 4 + 4));
        }
    }

    template <int J, int... G>
    QUESSA_ALWAYS_INLINE void tap(simd::f4* sums, simd::f4 c, std::integer_sequence<int, G...>) {
        // Group g's window of tap J: x[i - J] starts 16 + 4g - J floats past x - 16, and
        // x[i - 31 + J] 4g + J floats past x - 31.
        ((sums[G] = simd::mulAddLane<J % 4>(
              sums[G], window<kPairs + 4 * G - J>(first) + window<4 * G + J>(second), c)),
         ...);
    }

    template <int... J>
    QUESSA_ALWAYS_INLINE void taps(simd::f4* sums, const simd::f4* c,
                                   std::integer_sequence<int, J...>) {
        (tap<J>(sums, c[J / 4], std::make_integer_sequence<int, N>()), ...);
    }
};

// On armhf, keeps the compiler from moving loads across this point: the interpolator's right
// channel then starts after the left one is done, instead of both channels' windows competing
// for the 16 quad registers at once (GCC spilled them). Emits no instruction. arm64 has the
// registers, and its schedule is better without the fence.
QUESSA_ALWAYS_INLINE inline void scheduleFence() {
#if !defined(__aarch64__)
    __asm__ volatile("" ::: "memory");
#endif
}

template <class Isa, int N>
QUESSA_ALWAYS_INLINE inline void halfBandSumsByBlocks(simd::f4* sums, const simd::f4* c,
                                                      const float* x) {
    for (int g = 0; g < N; ++g) {
        sums[g] = simd::splat(0.0f);
    }
    HalfBandBlocks<Isa, N> blocks{x - HalfBandFilter::kPairs, x - HalfBandFilter::kBranchSpan};
    blocks.taps(sums, c, std::make_integer_sequence<int, HalfBandFilter::kPairs>());
}

// Decimated outputs n.. of the batch from z: the whole vector, or at the batch's end only the
// lanes still within it. V: simd::f4, or the AVX copy's eight-lane vector.
template <class Isa, class V>
QUESSA_ALWAYS_INLINE inline void storeDecimated(float* out, int32_t n, const V& z, int32_t frames) {
    constexpr int32_t kLanes = sizeof(V) / sizeof(float);
    if (__builtin_expect(n + kLanes <= frames, 1)) {
        if constexpr (std::is_same_v<V, simd::f4>) {
            simd::store(out + n, z);
        } else {
            std::memcpy(out + n, &z, sizeof z);
        }
    } else {
        for (int32_t l = 0; l < frames - n; ++l) {
            out[n + l] = z[l];
        }
    }
}

} // namespace path

template <class Isa>
QUESSA_ALWAYS_INLINE inline DeessCore::Lanes<Isa> DeessCore::loadLanes() const {
    Lanes<Isa> v;
    v.detectorIc1 = simd::load(detectorIc1_);
    v.detectorIc2 = simd::load(detectorIc2_);
    v.cutIc1 = simd::load(cutIc1_);
    v.cutIc2 = simd::load(cutIc2_);
    v.envelope = simd::make(envelope_[0], envelope_[1], 0.0f, 0.0f);
    v.setDetectorCoeffs(detectorCoeffs_, bellCoeffs_);
    v.setCutCoeffs(bellCoeffs_, shelfCoeffs_);
    v.attack = simd::splat(attackCoeff_);
    v.release = simd::splat(releaseCoeff_);
    v.gain = path::rampOf<Isa>(gain_);
    v.gainStep = path::rampOf<Isa>(gainStep_);
    v.gainCountdown = gainCountdown_;
    v.planCountdown = gainCountdown_;
    // The ramp runs on with the current step until the next update frame.
    v.planGain = gain_;
    for (int32_t k = 0; k < gainCountdown_; ++k) {
        v.planGain = v.planGain + gainStep_;
    }
    v.outputGain = outputGain_;
    v.mixOutput = mixOutput_;
    v.mixDelta = mixDelta_;
    v.mixDetector = mixDetector_;
    v.mixShelf = mixShelf_;
    v.outputCoeff = outputCoeff_;
    v.outputGainTarget = outputGainTarget_;
    v.mixCoeff = mixCoeff_;
    v.targets = mixTargets();
    v.checkSmoothing();
    v.lookahead = lookahead_;
    v.setWeights();
    return v;
}

template <class Isa> QUESSA_ALWAYS_INLINE inline void DeessCore::storeLanes(const Lanes<Isa>& v) {
    simd::store(detectorIc1_, v.detectorIc1);
    simd::store(detectorIc2_, v.detectorIc2);
    simd::store(cutIc1_, v.cutIc1);
    simd::store(cutIc2_, v.cutIc2);
    envelope_[0] = v.envelope[0];
    envelope_[1] = v.envelope[1];
    gain_ = path::valueOf<Isa>(v.gain);
    gainStep_ = path::valueOf<Isa>(v.gainStep);
    gainCountdown_ = v.gainCountdown;
    outputGain_ = v.outputGain;
    mixOutput_ = v.mixOutput;
    mixDelta_ = v.mixDelta;
    mixDetector_ = v.mixDetector;
    mixShelf_ = v.mixShelf;
}

// Stereo-linked gain computer: threshold with a 6 dB quadratic soft knee, ratio 3:1, the cut
// limited to the range; the gain then ramps linearly to its target over 8 frames.
template <class Isa>
QUESSA_ALWAYS_INLINE inline float DeessCore::computeGain(float m, float gainBefore) {
    detectorPeak_ = std::max(detectorPeak_, m);
    float a = 1.0f;
    if (m > kneeStart_) { // also keeps the logarithm away from silence
        // 20 log10(m) = 20 log10(2) log2(m);  10^(gr * -0.025) = 2^(gr * -0.025 log2(10)),
        // the exponent within [-2, 0] as gr is within [0, 24].
        constexpr float kDbPerOctave = 6.0205999f;             // 20 log10(2)
        constexpr float kOctavesPerDbReduction = -0.08304820f; // -0.025 log2(10)
        const float gr = softKneeReduction(kDbPerOctave * log2Normal(m) - threshold_, range_);
        gainReductionPeak_ = std::max(gainReductionPeak_, gr);
        a = exp2Bounded(gr * kOctavesPerDbReduction);
    }
    // The shelf is always tuned for the current target and cutG_ (setCoefficients retunes it
    // too), so an unchanged target leaves it as it is.
    if (a != gainTarget_) {
        gainTarget_ = a;
        shelfCoeffs_.setTuning(cutG_ * std::sqrt(a), kSqrt2);
    }
    constexpr float kRampStep = 1.0f / kGainInterval; // 0.125
    return (a - gainBefore) * kRampStep;
}

// The detector half of a processing frame (lane 0 the left channel, lane 1 the right): the
// detector band-pass (SvfState::tick), halved to unity at its centre, and the envelopes. The
// input and the detector signal go into the look-ahead line's `entry`.
template <class Isa>
QUESSA_ALWAYS_INLINE inline void DeessCore::detectorStep(Lanes<Isa>& v, const float* in,
                                                         simd::f4Data& entry) {
    using simd::f4;
    using simd::splat;
    const f4 x = simd::loadPair(in);
    const f4 t = x - v.detectorIc2;
    const f4 band = simd::mulAdd(v.detectorA1 * v.detectorIc1, v.detectorA2, t);
    const f4 low =
        simd::mulAdd(simd::mulAdd(v.detectorIc2, v.detectorA2, v.detectorIc1), v.detectorA3, t);
    // 2 * band as band + band: both exact, so the same bits, and NEON on armhf keeps no
    // register for the constant 2 (GCC makes the same change itself elsewhere).
    v.detectorIc1 = (band + band) - v.detectorIc1;
    v.detectorIc2 = (low + low) - v.detectorIc2;
    const f4 d = splat(kDetectorDamping) * band;
    const f4 a = simd::abs(d);
    const f4 coeff = simd::select(a > v.envelope, v.attack, v.release);
    v.envelope = simd::mulAdd(v.envelope, coeff, a - v.envelope);
    simd::storeLowHalves(entry.v, x, d);
    // Lanes 2 and 3 carry nothing: with {x L, x R, 0, 0} in, the filter state and the envelope
    // there stay +0 (every product of +0 with a finite positive coefficient is +0). Where each
    // lane costs its own instructions (VFP), they are set to +0 after each frame, which lets the
    // compiler drop their arithmetic; the values are the same.
    if constexpr (!simd::kLanesInOneRegister) {
        for (int l = 2; l < 4; ++l) {
            v.detectorIc1.v[l] = 0.0f;
            v.detectorIc2.v[l] = 0.0f;
            v.envelope.v[l] = 0.0f;
        }
    }
}

// The gain update after a detector half: the gain computer on the louder envelope
// (stereo-linked), and the plan for the cut pass, whose ramp goes 8 steps from the value it has
// before this frame to the new target.
template <class Isa> QUESSA_ALWAYS_INLINE inline void DeessCore::planGain(Lanes<Isa>& v) {
    const float step = computeGain<Isa>(std::max(v.envelope[0], v.envelope[1]), v.planGain);
    GainPlan& plan = *v.nextPlan++;
    // {bell, bell, shelf, shelf} per coefficient: the bell's pair as the pass holds it, the
    // shelf's as computeGain left it.
    simd::storeLowHalves(plan.a1.v, v.bellA1, simd::splat(shelfCoeffs_.a1));
    simd::storeLowHalves(plan.a2.v, v.bellA2, simd::splat(shelfCoeffs_.a2));
    simd::storeLowHalves(plan.a3.v, v.bellA3, simd::splat(shelfCoeffs_.a3));
    plan.step = step;
    for (int32_t k = 0; k < kGainInterval; ++k) {
        v.planGain = v.planGain + step;
    }
}

// The cut side of a gain update, before the frame it is due at: the ramp's new step and the
// cut filters' coefficients for its target.
template <class Isa> QUESSA_ALWAYS_INLINE inline void DeessCore::takeGainPlan(Lanes<Isa>& v) {
    const GainPlan& plan = *v.planToTake++;
    v.gainStep = path::rampOf<Isa>(plan.step);
    v.cutA1 = simd::load(plan.a1);
    v.cutA2 = simd::load(plan.a2);
    v.cutA3 = simd::load(plan.a3);
}

// The cut filters of a processing frame (cutFilters): the bell's delta in lanes 0, 1 of
// bellDelta (as bellDelta forms it), the shelf's in lanes 2, 3 of shelfDelta (as shelfDelta
// forms it). Templated on the instruction set for the same reason as Lanes.
namespace path {
template <class Isa> struct CutBands {
    simd::f4 bellDelta;
    simd::f4 shelfDelta;
};
} // namespace path

// The filter part of a cut half: the ramp, the smoothers (where Smoothing: the caller knows
// whether v.smoothing holds), and the bell (lanes 0, 1) and shelf (lanes 2, 3) filters on the
// delayed input e = {x L, x R, x L, x R}.
template <class Isa, bool Smoothing>
QUESSA_ALWAYS_INLINE inline path::CutBands<Isa> DeessCore::cutFilters(Lanes<Isa>& v, simd::f4 e) {
    using simd::f4;
    using simd::splat;
    v.gain = v.gain + v.gainStep;
    if constexpr (Smoothing) {
        v.outputGain = v.outputGain + v.outputCoeff * (v.outputGainTarget - v.outputGain);
        v.mixOutput = v.mixOutput + v.mixCoeff * (v.targets.output - v.mixOutput);
        v.mixDelta = v.mixDelta + v.mixCoeff * (v.targets.delta - v.mixDelta);
        v.mixDetector = v.mixDetector + v.mixCoeff * (v.targets.detector - v.mixDetector);
        v.mixShelf = v.mixShelf + v.mixCoeff * (v.targets.shelf - v.mixShelf);
        v.setWeights();
    }
    const f4 ct = e - v.cutIc2;
    const f4 cband = simd::mulAdd(v.cutA1 * v.cutIc1, v.cutA2, ct);
    const f4 clow = simd::mulAdd(simd::mulAdd(v.cutIc2, v.cutA2, v.cutIc1), v.cutA3, ct);
    v.cutIc1 = (cband + cband) - v.cutIc1;
    v.cutIc2 = (clow + clow) - v.cutIc2;
    // Scales {(1 - u^2) k, (1 - u^2) k, (1 - u) sqrt2, (1 - u) sqrt2}; on armhf from two
    // differences, which measured fewer instructions there.
    const f4 gain = path::lanesOf<Isa>(v.gain);
#if defined(__arm__)
    const f4 squareCut = splat(1.0f) - gain * gain;
    const f4 scales = simd::lowHighHalves(squareCut, splat(1.0f) - gain) * v.cutScales;
#else
    const f4 square = gain * gain;
    const f4 squareCut = splat(1.0f) - square;
    const f4 scales = (splat(1.0f) - simd::highLowHalves(square, gain)) * v.cutScales;
#endif
    const f4 scaled = scales * cband;
    // e - sqrt2 * cband; on ARM with sqrt2 from the scales' lane 2 (multiply by element, no
    // register kept for the constant), on x86-64, which has no such multiply, from a constant.
#if defined(__x86_64__)
    const f4 high = simd::mulSub(e, splat(kSqrt2), cband) - clow;
#else
    const f4 high = simd::mulSubLane<2>(e, cband, v.cutScales) - clow;
#endif
    return {scaled, simd::mulAdd(scaled, squareCut, high)};
}

// The output mix, lane by lane: delta = bell + shelf weight * (shelf - bell), then
//   o = detector weight * d + output weight * (e - delta) + delta weight * delta.
// For one processing frame (lanes 0, 1: left, right) or, where the weights hold for both, the
// two of a host frame side by side (lanes 2, 3 the second).
template <class Isa>
QUESSA_ALWAYS_INLINE inline simd::f4 DeessCore::mixOutput(const Lanes<Isa>& v, simd::f4 e,
                                                          simd::f4 d, simd::f4 bellDelta,
                                                          simd::f4 shelfDelta) {
    const simd::f4 delta = simd::mulAdd(bellDelta, v.shelfWeight, shelfDelta - bellDelta);
    return simd::mulAdd(simd::mulAdd(v.detectorWeight * d, v.outputWeight, e - delta),
                        v.deltaWeight, delta);
}

// A whole cut half for one processing frame with the look-ahead entry delayedEntry
// {x L, x R, d L, d R}: the filters and the mix, the left and right outputs in o0, o1.
template <class Isa, bool Smoothing>
QUESSA_ALWAYS_INLINE inline void DeessCore::cutStep(Lanes<Isa>& v, const simd::f4Data& delayedEntry,
                                                    float& o0, float& o1) {
    // {e L, e R, e L, e R} and {d L, d R, d L, d R}: two loads that fill both halves (LD1R,
    // VMOVDDUP), or on armhf one load and two copies of its halves.
#if defined(__arm__)
    const simd::f4 entry = simd::load(delayedEntry);
    const simd::f4 e = simd::lowTwice(entry);
    const simd::f4 d = simd::highTwice(entry);
#else
    const simd::f4 e = simd::loadPairTwice(delayedEntry.v);
    const simd::f4 d = simd::loadPairTwice(delayedEntry.v + 2);
#endif
    const path::CutBands<Isa> bands = cutFilters<Isa, Smoothing>(v, e);
    const simd::f4 o = mixOutput(v, e, d, bands.bellDelta, simd::highTwice(bands.shelfDelta));
    o0 = o[0];
    o1 = o[1];
}

// Host frames [0, frames) in two passes. The detector pass runs the coefficient update where it
// is due (every kCoefficientInterval host frames, the cadence carried across calls) and the
// detector half of every processing frame, with planGain after each frame a gain update is due
// at, leaving the look-ahead line, a gain plan per gain update and a cut plan per coefficient
// update. The cut pass then runs the cut half of every frame, taking each plan at its frame.
// Each pass keeps only its own half's state in registers, and the gain computer stays off the
// cut filters' chain of dependent steps. The look-ahead line moves on once, after the passes.
//
// A gain update is due every kGainInterval processing frames (the countdowns carry the cadence
// across calls). Where a whole such period lies within a run, it goes straight through, its
// frames unrolled with the update after the first (no countdown per frame); elsewhere (a
// batch's or a run's ends) frame by frame. The cut pass chooses its copy with or without the
// smoothers once per run between cut plans, where Lanes::smoothing is set.
template <class Isa, int32_t Factor, class DetectorHalf, class CutHalf>
QUESSA_ALWAYS_INLINE inline void DeessCore::inPasses(int32_t frames, DetectorHalf detectorHalf,
                                                     CutHalf cutHalf) {
    static_assert(kMaxLineFrames >= kOversampling * kBatch, "a batch fits the look-ahead line");
    static_assert(kGainInterval % Factor == 0, "a gain period is whole host frames");
    constexpr int32_t kPeriod = kGainInterval / Factor; // host frames per gain period
    using Halves = std::make_integer_sequence<int32_t, Factor>;
    using PeriodFrames = std::make_integer_sequence<int32_t, kGainInterval>;
    Lanes<Isa> v = loadLanes<Isa>();
    v.nextPlan = gainPlans_;
    v.planToTake = gainPlans_;

    // Detector pass.
    const auto detectorFrame = [&](int32_t i, auto... h) QUESSA_ALWAYS_INLINE {
        // Host frame i frame by frame, a gain update where the countdown has run out.
        (
            [&] {
                detectorHalf(v, std::ptrdiff_t{i}, h);
                if (v.planCountdown != 0) {
                    --v.planCountdown;
                } else {
                    planGain(v);
                    v.planCountdown = kGainInterval - 1;
                }
            }(),
            ...);
    };
    const auto detectorPeriod = [&](int32_t i, auto... k) QUESSA_ALWAYS_INLINE {
        // The gain period from host frame i on: the update after its first frame, the
        // countdown then back where it started.
        ((detectorHalf(v, std::ptrdiff_t{i}, k), k == 0 ? planGain(v) : void()), ...);
    };
    int32_t updates = 0;
    for (int32_t i = 0; i < frames;) {
        if (coefficientCountdown_ == 0) {
            updateCoefficients();
            coefficientCountdown_ = kCoefficientInterval;
            v.setDetectorCoeffs(detectorCoeffs_, bellCoeffs_);
            CutPlan& plan = cutPlans_[updates++];
            plan.frame = i;
            plan.outputGainTarget = outputGainTarget_;
            Lanes<Isa> cut;
            cut.setCutCoeffs(bellCoeffs_, shelfCoeffs_);
            simd::store(plan.a1, cut.cutA1);
            simd::store(plan.a2, cut.cutA2);
            simd::store(plan.a3, cut.cutA3);
            simd::store(plan.scales, cut.cutScales);
        }
        const int32_t end = i + std::min(coefficientCountdown_, frames - i);
        coefficientCountdown_ -= end - i;
        while (i < end) {
            if (v.planCountdown == 0 && end - i >= kPeriod) {
                path::expand(detectorPeriod, i, PeriodFrames());
                i += kPeriod;
            } else {
                path::expand(detectorFrame, i, Halves());
                ++i;
            }
        }
    }

    // Cut pass.
    const auto cutRun = [&](int32_t i, int32_t end, auto smoothing) QUESSA_ALWAYS_INLINE {
        const auto frame = [&](int32_t j, auto... h) QUESSA_ALWAYS_INLINE {
            (
                [&] {
                    if (v.gainCountdown != 0) {
                        --v.gainCountdown;
                    } else {
                        takeGainPlan(v);
                        v.gainCountdown = kGainInterval - 1;
                    }
                    cutHalf(v, std::ptrdiff_t{j}, h, smoothing);
                }(),
                ...);
        };
        const auto period = [&](int32_t j, auto... k) QUESSA_ALWAYS_INLINE {
            ((k == 0 ? takeGainPlan(v) : void(), cutHalf(v, std::ptrdiff_t{j}, k, smoothing)), ...);
        };
        while (i < end) {
            if (v.gainCountdown == 0 && end - i >= kPeriod) {
                path::expand(period, i, PeriodFrames());
                i += kPeriod;
            } else {
                path::expand(frame, i, Halves());
                ++i;
            }
        }
    };
    for (int32_t i = 0, taken = 0; i < frames;) {
        if (taken < updates && cutPlans_[taken].frame == i) {
            const CutPlan& plan = cutPlans_[taken++];
            v.cutA1 = simd::load(plan.a1);
            v.cutA2 = simd::load(plan.a2);
            v.cutA3 = simd::load(plan.a3);
            v.cutScales = simd::load(plan.scales);
            v.outputGainTarget = plan.outputGainTarget;
            v.checkSmoothing();
        }
        const int32_t end = taken < updates ? cutPlans_[taken].frame : frames;
        if (v.smoothing) {
            cutRun(i, end, std::true_type());
        } else {
            cutRun(i, end, std::false_type());
        }
        i = end;
    }
    storeLanes(v);
    advanceLookahead(Factor * frames);
}

// Up to kBatch host frames: take them in, interpolate, process the frames in two passes,
// decimate, move the histories on. All inputs are read before any output
// is written, so the outputs may alias the inputs. Mono: the half-band filters run the left
// channel alone and the frames take it for both; the sample path is unchanged, so every lane
// holds what the stereo path holds with the left channel on both sides.
template <class Isa, bool Mono, bool Wide>
QUESSA_ALWAYS_INLINE inline void DeessCore::runOversampledBody(const float* inL, const float* inR,
                                                               float* outL, float* outR,
                                                               int32_t frames) {
    takeBatch<Isa, Mono>(inL, inR, frames);
    interpolateBatch<Isa, Mono, Wide>(frames);
    processBatch<Isa, Mono>(frames);
    decimateBatch<Isa, Mono, Wide>(outL, outR, frames);
    moveHistories<Isa, Mono>(frames);
}

// The batch goes in after the interpolator's history.
template <class Isa, bool Mono>
QUESSA_ALWAYS_INLINE inline void DeessCore::takeBatch(const float* inL, const float* inR,
                                                      int32_t frames) {
    std::copy(inL, inL + frames, upInput_[0] + kUpHistory);
    if constexpr (!Mono) {
        std::copy(inR, inR + frames, upInput_[1] + kUpHistory);
    }
}

// The interpolator's two phases for the batch (HalfBandFilter::interpolate), by the strategy of
// the instruction set. Whole vectors: outputs past the batch end are not used.
template <class Isa, bool Mono, bool Wide>
QUESSA_ALWAYS_INLINE inline void DeessCore::interpolateBatch(int32_t frames) {
    if constexpr (Wide) {
        interpolateWide<Mono>(frames);
    } else if constexpr (simd::kExtractWindows) {
        interpolateByBlocks<Isa, Mono>(frames);
    } else {
        interpolateByTaps<Isa, Mono>(frames);
    }
}

// The filtered phase y0 = 2 * sum; the other phase is the input 15 frames back.
template <class Isa, bool Mono, class F4>
QUESSA_ALWAYS_INLINE inline void DeessCore::storeInterpolated(int32_t i, F4 left, F4 right) {
    simd::store(upFiltered_ + 2 * i, simd::interleaveLow(left, right));
    simd::store(upFiltered_ + 2 * i + 4, simd::interleaveHigh(left, right));
    const F4 centreL = simd::load(upInput_[0] + kUpHistory - HalfBandFilter::kCentreDelay + i);
    const F4 centreR =
        Mono ? centreL : simd::load(upInput_[1] + kUpHistory - HalfBandFilter::kCentreDelay + i);
    simd::store(upCentre_ + 2 * i, simd::interleaveLow(centreL, centreR));
    simd::store(upCentre_ + 2 * i + 4, simd::interleaveHigh(centreL, centreR));
}

template <class Isa, bool Mono>
QUESSA_ALWAYS_INLINE inline void DeessCore::interpolateByTaps(int32_t frames) {
    const simd::f4 gain = simd::splat(HalfBandFilter::kInterpolationGain);
    for (int32_t i = 0; i < frames; i += 4) {
        const simd::f4 left =
            gain * path::halfBandSums<Isa>(halfBandTaps_, upInput_[0] + kUpHistory + i);
        if constexpr (Mono) {
            storeInterpolated<Isa, Mono>(i, left, left);
        } else {
            const simd::f4 right =
                gain * path::halfBandSums<Isa>(halfBandTaps_, upInput_[1] + kUpHistory + i);
            storeInterpolated<Isa, Mono>(i, left, right);
        }
    }
}

template <class Isa, bool Mono>
QUESSA_ALWAYS_INLINE inline void DeessCore::interpolateByBlocks(int32_t frames) {
    constexpr int kGroups = path::kHalfBandGroups;
    static_assert(kBatch % (4 * kGroups) == 0, "whole groups per batch");
    const simd::f4 taps[4] = {
        simd::load(halfBandTapsPacked_[0]), simd::load(halfBandTapsPacked_[1]),
        simd::load(halfBandTapsPacked_[2]), simd::load(halfBandTapsPacked_[3])};
    const simd::f4 gain = simd::splat(HalfBandFilter::kInterpolationGain);
    for (int32_t i = 0; i < frames; i += 4 * kGroups) {
        simd::f4 left[kGroups];
        path::halfBandSumsByBlocks<Isa, kGroups>(left, taps, upInput_[0] + kUpHistory + i);
        if constexpr (Mono) {
            for (int g = 0; g < kGroups; ++g) {
                storeInterpolated<Isa, Mono>(i + 4 * g, gain * left[g], gain * left[g]);
            }
        } else {
            simd::f4 right[kGroups];
            path::scheduleFence();
            path::halfBandSumsByBlocks<Isa, kGroups>(right, taps, upInput_[1] + kUpHistory + i);
            for (int g = 0; g < kGroups; ++g) {
                storeInterpolated<Isa, Mono>(i + 4 * g, gain * left[g], gain * right[g]);
            }
        }
    }
}

// The batch's processing frames, two per host frame: the interpolator's two phases in, each
// pair's two results out to the decimator.
template <class Isa, bool Mono>
QUESSA_ALWAYS_INLINE inline void DeessCore::processBatch(int32_t frames) {
    static_assert(kOversampling == 2, "a host frame's processing frames: the two phases");
    // The cut pass's first half of a host frame, kept for the second: its look-ahead entry and
    // bands, or (while the smoothers move, the weights then differ per frame) its output.
    struct FirstHalf {
        simd::f4 entry;
        path::CutBands<Isa> bands;
        simd::f4 out;
    } first;
    inPasses<Isa, kOversampling>(
        frames,
        [&](Lanes<Isa>& v, std::ptrdiff_t i, auto k) QUESSA_ALWAYS_INLINE {
            // Processing frame k from host frame i on: phase k % 2 of host frame i + k / 2.
            const float* phase = (k % 2 == 0 ? upFiltered_ : upCentre_) + 2 * i;
            simd::f4Data* const line = lookaheadLine_ + kLookaheadHistory + 2 * i;
            detectorStep(v, phase + 2 * (k / 2), line[k]);
            if constexpr (Mono && !simd::kLanesInOneRegister) {
                path::mirrorDetector(v, line[k]);
            }
        },
        [&](Lanes<Isa>& v, std::ptrdiff_t i, auto k, auto smoothing) QUESSA_ALWAYS_INLINE {
            // The two halves of host frame i + k / 2 give one output entry {even L, even R,
            // odd L, odd R}: the mix runs once for both where the weights hold.
            constexpr bool kSmoothing = decltype(smoothing)::value;
            const simd::f4Data* delayed = lookaheadLine_ + kLookaheadHistory + 2 * i - v.lookahead;
            if constexpr (!simd::kLanesInOneRegister) {
                // Lane by lane: each frame mixes on its own and stores its two outputs.
                float o0;
                float o1;
                cutStep<Isa, kSmoothing>(v, delayed[k], o0, o1);
                if constexpr (Mono) {
                    path::mirrorCut(v);
                }
                if constexpr (decltype(k)::value % 2 == 0) {
                    downEven_[0][kEvenHistory + i + k / 2] = o0;
                    if constexpr (!Mono) {
                        downEven_[1][kEvenHistory + i + k / 2] = o1;
                    }
                } else {
                    downOdd_[0][kOddHistory + i + k / 2] = o0;
                    if constexpr (!Mono) {
                        downOdd_[1][kOddHistory + i + k / 2] = o1;
                    }
                }
                return;
            }
            const simd::f4 entry = simd::load(delayed[k]);
            const path::CutBands<Isa> bands = cutFilters<Isa, kSmoothing>(v, simd::lowTwice(entry));
            // While the smoothers move, each frame mixes with its own weights.
            const auto mixFrame = [&]() QUESSA_ALWAYS_INLINE {
                return mixOutput(v, simd::lowTwice(entry), simd::highTwice(entry), bands.bellDelta,
                                 simd::highTwice(bands.shelfDelta));
            };
            if constexpr (decltype(k)::value % 2 == 0) {
                first.entry = entry;
                first.bands = bands;
                if constexpr (kSmoothing) {
                    first.out = mixFrame();
                }
            } else {
                simd::f4 out;
                if constexpr (kSmoothing) {
                    out = simd::lowHalves(first.out, mixFrame());
                } else {
                    out = mixOutput(v, simd::lowHalves(first.entry, entry),
                                    simd::highHalves(first.entry, entry),
                                    simd::lowHalves(first.bands.bellDelta, bands.bellDelta),
                                    simd::highHalves(first.bands.shelfDelta, bands.shelfDelta));
                }
                simd::store(cutOutput_[i + k / 2], out);
            }
        });
}

// The decimator's outputs for the batch (HalfBandFilter::decimate): z = 0.5 * (the second
// sample of the pair 16 frames back) + the sums over the first samples, by the strategy of the
// instruction set.
template <class Isa, bool Mono, bool Wide>
QUESSA_ALWAYS_INLINE inline void DeessCore::decimateBatch(float* outL, float* outR,
                                                          int32_t frames) {
    constexpr int kChannels = Mono ? 1 : 2;
    // The cut pass's entries {even L, even R, odd L, odd R}, one per host frame, into the
    // decimator's lines per channel, four host frames at a time (whole vectors: entries past
    // the batch end land past it).
    for (int32_t i = 0; simd::kLanesInOneRegister && i < frames; i += 4) {
        simd::f4 evenL;
        simd::f4 evenR;
        simd::f4 oddL;
        simd::f4 oddR;
        simd::loadTransposed(cutOutput_[i].v, evenL, evenR, oddL, oddR);
        simd::store(downEven_[0] + kEvenHistory + i, evenL);
        simd::store(downOdd_[0] + kOddHistory + i, oddL);
        if constexpr (!Mono) {
            simd::store(downEven_[1] + kEvenHistory + i, evenR);
            simd::store(downOdd_[1] + kOddHistory + i, oddR);
        }
    }
    float* const out[2] = {outL, outR};
    for (int c = 0; c < kChannels; ++c) {
        if constexpr (Wide) {
            decimateWide(c, out[c], frames);
        } else if constexpr (simd::kExtractWindows) {
            decimateByBlocks<Isa>(c, out[c], frames);
        } else {
            decimateByTaps<Isa>(c, out[c], frames);
        }
    }
}

template <class Isa>
QUESSA_ALWAYS_INLINE inline void DeessCore::decimateByTaps(int c, float* out, int32_t frames) {
    const simd::f4 centreTap = simd::splat(HalfBandFilter::kCentreTap);
    for (int32_t k = 0; k < frames; k += 4) {
        const simd::f4 z = centreTap * simd::load(downOdd_[c] + k) +
                           path::halfBandSums<Isa>(halfBandTaps_, downEven_[c] + kEvenHistory + k);
        path::storeDecimated<Isa>(out, k, z, frames);
    }
}

template <class Isa>
QUESSA_ALWAYS_INLINE inline void DeessCore::decimateByBlocks(int c, float* out, int32_t frames) {
    constexpr int kGroups = path::kHalfBandGroups;
    const simd::f4 taps[4] = {
        simd::load(halfBandTapsPacked_[0]), simd::load(halfBandTapsPacked_[1]),
        simd::load(halfBandTapsPacked_[2]), simd::load(halfBandTapsPacked_[3])};
    const simd::f4 centreTap = simd::splat(HalfBandFilter::kCentreTap);
    for (int32_t k = 0; k < frames; k += 4 * kGroups) {
        simd::f4 sums[kGroups];
        path::halfBandSumsByBlocks<Isa, kGroups>(sums, taps, downEven_[c] + kEvenHistory + k);
        for (int g = 0; g < kGroups; ++g) {
            const int32_t n = k + 4 * g;
            path::storeDecimated<Isa>(out, n, centreTap * simd::load(downOdd_[c] + n) + sums[g],
                                      frames);
        }
    }
}

// The histories move on by the batch.
template <class Isa, bool Mono>
QUESSA_ALWAYS_INLINE inline void DeessCore::moveHistories(int32_t frames) {
    for (int c = 0; c < (Mono ? 1 : 2); ++c) {
        std::copy(upInput_[c] + frames, upInput_[c] + frames + kUpHistory, upInput_[c]);
        std::copy(downEven_[c] + frames, downEven_[c] + frames + kEvenHistory, downEven_[c]);
        std::copy(downOdd_[c] + frames, downOdd_[c] + frames + kOddHistory, downOdd_[c]);
    }
}

} // namespace quessa
