// The core's sample path: the registers of a run of frames, its two half-steps, the runs
// between coefficient updates and the oversampled batch. Included by DeessCore.cpp and by the
// copies of the path compiled for other instruction sets (DeessCoreNeon.cpp): the templates take
// the instruction set's tag (simd::Isa, in the namespace of the translation unit's vector
// variant), so every copy has its own symbols.
#pragma once

#include "dsp/DeessCore.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace quessa {
namespace path {

// Host frames by which the detector half runs ahead of the cut half within a run (the
// oversampled path): time for the gain computer before the cut reaches its frame.
constexpr int32_t kDetectorLead = 4;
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

// The registers of the sample path during a run of frames: the filter states, the control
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
    float gain;
    float gainStep;
    int32_t gainCountdown;
    // The gain computer's side, ahead of the cut: its countdown, the ramp's value before its
    // next update frame, and the plans written and taken.
    int32_t planCountdown;
    float planGain;
    int32_t plansWritten;
    int32_t plansTaken;
    float outputGain;
    float mixOutput;
    float mixDelta;
    float mixDetector;
    float mixShelf;
    float outputCoeff;
    float outputGainTarget;
    float mixCoeff;
    MixTargets targets;
    // The output mix weights in all four lanes: detector, output times output gain, delta,
    // shelf; refreshed after each smoothing step.
    simd::f4 detectorWeight;
    simd::f4 outputWeight;
    simd::f4 deltaWeight;
    simd::f4 shelfWeight;
    // False while every smoother rests where one more step gives back its value: the steps
    // are then skipped, which changes nothing.
    bool smoothing;
    int32_t lookahead;

    QUESSA_ALWAYS_INLINE void setWeights() {
        detectorWeight = simd::splat(mixDetector);
        outputWeight = simd::splat(mixOutput * outputGain);
        deltaWeight = simd::splat(mixDelta);
        shelfWeight = simd::splat(mixShelf);
    }

    QUESSA_ALWAYS_INLINE void setCutCoeffs(const SvfCoeffs& bell, const SvfCoeffs& shelf) {
        cutA1 = simd::make(bell.a1, bell.a1, shelf.a1, shelf.a1);
        cutA2 = simd::make(bell.a2, bell.a2, shelf.a2, shelf.a2);
        cutA3 = simd::make(bell.a3, bell.a3, shelf.a3, shelf.a3);
        cutScales = simd::make(bell.k, bell.k, kSqrt2, kSqrt2);
    }
};

namespace path {

// One smoothing step v + c * (t - v), unfused, as the frame computes it.
inline bool restsAt(float v, float t, float c) {
    return v + c * (t - v) == v;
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
    v.detectorA1 = simd::splat(detectorCoeffs_.a1);
    v.detectorA2 = simd::splat(detectorCoeffs_.a2);
    v.detectorA3 = simd::splat(detectorCoeffs_.a3);
    v.setCutCoeffs(bellCoeffs_, shelfCoeffs_);
    v.attack = simd::splat(attackCoeff_);
    v.release = simd::splat(releaseCoeff_);
    v.gain = gain_;
    v.gainStep = gainStep_;
    v.gainCountdown = gainCountdown_;
    v.planCountdown = gainCountdown_;
    // The ramp runs on with the current step until the next update frame.
    v.planGain = gain_;
    for (int32_t k = 0; k < gainCountdown_; ++k) {
        v.planGain = v.planGain + gainStep_;
    }
    v.plansWritten = 0;
    v.plansTaken = 0;
    v.outputGain = outputGain_;
    v.mixOutput = mixOutput_;
    v.mixDelta = mixDelta_;
    v.mixDetector = mixDetector_;
    v.mixShelf = mixShelf_;
    v.outputCoeff = outputCoeff_;
    v.outputGainTarget = outputGainTarget_;
    v.mixCoeff = mixCoeff_;
    v.targets = mixTargets();
    v.smoothing = !(path::restsAt(outputGain_, outputGainTarget_, outputCoeff_) &&
                    path::restsAt(mixOutput_, v.targets.output, mixCoeff_) &&
                    path::restsAt(mixDelta_, v.targets.delta, mixCoeff_) &&
                    path::restsAt(mixDetector_, v.targets.detector, mixCoeff_) &&
                    path::restsAt(mixShelf_, v.targets.shelf, mixCoeff_));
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
    gain_ = v.gain;
    gainStep_ = v.gainStep;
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
// input and the detector signal go into the look-ahead line at `slot`.
template <class Isa>
QUESSA_ALWAYS_INLINE inline void DeessCore::detectorStep(Lanes<Isa>& v, const float* in,
                                                         int32_t slot) {
    using simd::f4;
    using simd::splat;
    const f4 x = simd::loadPair(in);
    const f4 t = x - v.detectorIc2;
    const f4 band = simd::mulAdd(v.detectorA1 * v.detectorIc1, v.detectorA2, t);
    const f4 low =
        simd::mulAdd(simd::mulAdd(v.detectorIc2, v.detectorA2, v.detectorIc1), v.detectorA3, t);
    v.detectorIc1 = splat(2.0f) * band - v.detectorIc1;
    v.detectorIc2 = splat(2.0f) * low - v.detectorIc2;
    const f4 d = splat(kDetectorDamping) * band;
    const f4 a = simd::abs(d);
    const f4 coeff = simd::select(a > v.envelope, v.attack, v.release);
    v.envelope = simd::mulAdd(v.envelope, coeff, a - v.envelope);
    simd::store(lookaheadLine_[kLookaheadHistory + slot], simd::lowHalves(x, d));
    if (v.planCountdown != 0) {
        --v.planCountdown;
    } else {
        // Stereo-linked: the louder envelope. The ramp goes 8 steps to the next update frame.
        const float step = computeGain<Isa>(std::max(v.envelope[0], v.envelope[1]), v.planGain);
        GainPlan& plan = gainPlans_[v.plansWritten & (kPlans - 1)];
        ++v.plansWritten;
        simd::store(plan.a1,
                    simd::make(bellCoeffs_.a1, bellCoeffs_.a1, shelfCoeffs_.a1, shelfCoeffs_.a1));
        simd::store(plan.a2,
                    simd::make(bellCoeffs_.a2, bellCoeffs_.a2, shelfCoeffs_.a2, shelfCoeffs_.a2));
        simd::store(plan.a3,
                    simd::make(bellCoeffs_.a3, bellCoeffs_.a3, shelfCoeffs_.a3, shelfCoeffs_.a3));
        plan.step = step;
        for (int32_t k = 0; k < kGainInterval; ++k) {
            v.planGain = v.planGain + step;
        }
        v.planCountdown = kGainInterval - 1;
    }
}

// The cut half of the processing frame at `slot`: the gain plan where an update is due, the ramp,
// smoothers, the bell (lanes 0, 1) and shelf (lanes 2, 3) filters on the delayed input with their
// deltas as bellDelta and shelfDelta form them, and the output mix.
template <class Isa>
QUESSA_ALWAYS_INLINE inline void DeessCore::cutStep(Lanes<Isa>& v, int32_t slot, float& o0,
                                                    float& o1) {
    using simd::f4;
    using simd::splat;
    if (v.gainCountdown != 0) {
        --v.gainCountdown;
    } else {
        const GainPlan& plan = gainPlans_[v.plansTaken & (kPlans - 1)];
        ++v.plansTaken;
        v.gainStep = plan.step;
        v.cutA1 = simd::load(plan.a1);
        v.cutA2 = simd::load(plan.a2);
        v.cutA3 = simd::load(plan.a3);
        v.gainCountdown = kGainInterval - 1;
    }
    v.gain = v.gain + v.gainStep;
    const float u = v.gain;
    if (v.smoothing) {
        v.outputGain = v.outputGain + v.outputCoeff * (v.outputGainTarget - v.outputGain);
        v.mixOutput = v.mixOutput + v.mixCoeff * (v.targets.output - v.mixOutput);
        v.mixDelta = v.mixDelta + v.mixCoeff * (v.targets.delta - v.mixDelta);
        v.mixDetector = v.mixDetector + v.mixCoeff * (v.targets.detector - v.mixDetector);
        v.mixShelf = v.mixShelf + v.mixCoeff * (v.targets.shelf - v.mixShelf);
        v.setWeights();
    }

    const f4 delayed = simd::load(lookaheadLine_[kLookaheadHistory + slot - v.lookahead]);
    const f4 e = simd::lowTwice(delayed);   // {e L, e R, e L, e R}
    const f4 dd = simd::highTwice(delayed); // {d L, d R, d L, d R}
    const f4 ct = e - v.cutIc2;
    const f4 cband = simd::mulAdd(v.cutA1 * v.cutIc1, v.cutA2, ct);
    const f4 clow = simd::mulAdd(simd::mulAdd(v.cutIc2, v.cutA2, v.cutIc1), v.cutA3, ct);
    v.cutIc1 = splat(2.0f) * cband - v.cutIc1;
    v.cutIc2 = splat(2.0f) * clow - v.cutIc2;
    // Scales {(1 - u^2) k, (1 - u^2) k, (1 - u) sqrt2, (1 - u) sqrt2}.
    const f4 gain = splat(u);
#if defined(__aarch64__)
    // One product and one difference give {1 - u^2, 1 - u^2, 1 - u, 1 - u} (u times 1 is u
    // exactly), where lane inserts built it from two differences; GCC then also keeps sqrt2 in
    // a register instead of reloading it every frame. The NEON copy on armhf came out half an
    // instruction per frame dearer this way, so the other builds keep the two differences.
    const f4 cuts = splat(1.0f) - gain * simd::lowHighHalves(gain, splat(1.0f));
    const f4 scales = cuts * v.cutScales;
    const f4 squareCut = simd::lowTwice(cuts);
#else
    const f4 squareCut = splat(1.0f) - gain * gain;
    const f4 scales = simd::lowHighHalves(squareCut, splat(1.0f) - gain) * v.cutScales;
#endif
    const f4 scaled = scales * cband;
    const f4 high = simd::mulSub(e, splat(kSqrt2), cband) - clow;
    const f4 shelf = simd::mulAdd(scaled, squareCut, high);
    const f4 bellDelta = scaled;
    const f4 shelfDelta = simd::highTwice(shelf);
    const f4 delta = simd::mulAdd(bellDelta, v.shelfWeight, shelfDelta - bellDelta);

    const f4 o = simd::mulAdd(simd::mulAdd(v.detectorWeight * dd, v.outputWeight, e - delta),
                              v.deltaWeight, delta);
    o0 = o[0];
    o1 = o[1];
}

// Host frames [0, frames) in runs that end where the coefficients are due: updates them,
// then hands each run (first host frame, length) to runFrames with the lanes loaded. The runs
// fill the look-ahead line one after the other (processing frame j of the call at slot j); it
// moves on once, after the last.
template <class Isa, class RunFrames>
QUESSA_ALWAYS_INLINE inline void DeessCore::inRuns(int32_t frames, int32_t factor,
                                                   RunFrames runFrames) {
    static_assert(kMaxLineFrames >= kOversampling * kBatch, "a batch fits the look-ahead line");
    int32_t i = 0;
    while (i < frames) {
        if (coefficientCountdown_ == 0) {
            updateCoefficients();
            coefficientCountdown_ = kCoefficientInterval;
        }
        const int32_t run = std::min(coefficientCountdown_, frames - i);
        Lanes<Isa> v = loadLanes<Isa>();
        runFrames(v, i, run);
        storeLanes(v);
        coefficientCountdown_ -= run;
        i += run;
    }
    advanceLookahead(factor * frames);
}

// Up to kBatch host frames: take them in, interpolate, process the frames in runs between
// coefficient updates, decimate, move the histories on. All inputs are read before any output
// is written, so the outputs may alias the inputs.
template <class Isa, bool Wide>
QUESSA_ALWAYS_INLINE inline void DeessCore::runOversampledBody(const float* inL, const float* inR,
                                                               float* outL, float* outR,
                                                               int32_t frames) {
    takeBatch<Isa>(inL, inR, frames);
    interpolateBatch<Isa, Wide>(frames);
    processBatch<Isa>(frames);
    decimateBatch<Isa, Wide>(outL, outR, frames);
    moveHistories<Isa>(frames);
}

// The batch goes in after the interpolator's history.
template <class Isa>
QUESSA_ALWAYS_INLINE inline void DeessCore::takeBatch(const float* inL, const float* inR,
                                                      int32_t frames) {
    std::copy(inL, inL + frames, upInput_[0] + kUpHistory);
    std::copy(inR, inR + frames, upInput_[1] + kUpHistory);
}

// The interpolator's two phases for the batch (HalfBandFilter::interpolate), by the strategy of
// the instruction set. Whole vectors: outputs past the batch end are not used.
template <class Isa, bool Wide>
QUESSA_ALWAYS_INLINE inline void DeessCore::interpolateBatch(int32_t frames) {
    if constexpr (Wide) {
        interpolateWide(frames);
    } else if constexpr (simd::kExtractWindows) {
        interpolateByBlocks<Isa>(frames);
    } else {
        interpolateByTaps<Isa>(frames);
    }
}

// The filtered phase y0 = 2 * sum; the other phase is the input 15 frames back.
template <class Isa, class F4>
QUESSA_ALWAYS_INLINE inline void DeessCore::storeInterpolated(int32_t i, F4 left, F4 right) {
    simd::store(upFiltered_ + 2 * i, simd::interleaveLow(left, right));
    simd::store(upFiltered_ + 2 * i + 4, simd::interleaveHigh(left, right));
    const F4 centreL = simd::load(upInput_[0] + kUpHistory - HalfBandFilter::kCentreDelay + i);
    const F4 centreR = simd::load(upInput_[1] + kUpHistory - HalfBandFilter::kCentreDelay + i);
    simd::store(upCentre_ + 2 * i, simd::interleaveLow(centreL, centreR));
    simd::store(upCentre_ + 2 * i + 4, simd::interleaveHigh(centreL, centreR));
}

template <class Isa> QUESSA_ALWAYS_INLINE inline void DeessCore::interpolateByTaps(int32_t frames) {
    const simd::f4 gain = simd::splat(HalfBandFilter::kInterpolationGain);
    for (int32_t i = 0; i < frames; i += 4) {
        const simd::f4 left =
            gain * path::halfBandSums<Isa>(halfBandTaps_, upInput_[0] + kUpHistory + i);
        const simd::f4 right =
            gain * path::halfBandSums<Isa>(halfBandTaps_, upInput_[1] + kUpHistory + i);
        storeInterpolated<Isa>(i, left, right);
    }
}

template <class Isa>
QUESSA_ALWAYS_INLINE inline void DeessCore::interpolateByBlocks(int32_t frames) {
    constexpr int kGroups = path::kHalfBandGroups;
    static_assert(kBatch % (4 * kGroups) == 0, "whole groups per batch");
    const simd::f4 taps[4] = {
        simd::load(halfBandTapsPacked_[0]), simd::load(halfBandTapsPacked_[1]),
        simd::load(halfBandTapsPacked_[2]), simd::load(halfBandTapsPacked_[3])};
    const simd::f4 gain = simd::splat(HalfBandFilter::kInterpolationGain);
    for (int32_t i = 0; i < frames; i += 4 * kGroups) {
        simd::f4 left[kGroups];
        simd::f4 right[kGroups];
        path::halfBandSumsByBlocks<Isa, kGroups>(left, taps, upInput_[0] + kUpHistory + i);
        path::scheduleFence();
        path::halfBandSumsByBlocks<Isa, kGroups>(right, taps, upInput_[1] + kUpHistory + i);
        for (int g = 0; g < kGroups; ++g) {
            storeInterpolated<Isa>(i + 4 * g, gain * left[g], gain * right[g]);
        }
    }
}

// The batch's processing frames: per run, the detector half kDetectorLead host frames ahead of
// the cut half, which leaves each pair's two results for the decimator.
template <class Isa> QUESSA_ALWAYS_INLINE inline void DeessCore::processBatch(int32_t frames) {
    static_assert(2 * path::kDetectorLead / kGainInterval + 1 < kPlans,
                  "the plans written ahead fit the ring");
    inRuns<Isa>(frames, kOversampling,
                [&](Lanes<Isa>& v, int32_t i, int32_t run) QUESSA_ALWAYS_INLINE {
                    const auto detectorPair = [&](int32_t k) QUESSA_ALWAYS_INLINE {
                        detectorStep(v, upFiltered_ + 2 * (i + k), 2 * (i + k));
                        detectorStep(v, upCentre_ + 2 * (i + k), 2 * (i + k) + 1);
                    };
                    const auto cutPair = [&](int32_t k) QUESSA_ALWAYS_INLINE {
                        float p0;
                        float p1;
                        cutStep(v, 2 * (i + k), p0, p1);
                        downEven_[0][kEvenHistory + i + k] = p0;
                        downEven_[1][kEvenHistory + i + k] = p1;
                        cutStep(v, 2 * (i + k) + 1, p0, p1);
                        downOdd_[0][kOddHistory + i + k] = p0;
                        downOdd_[1][kOddHistory + i + k] = p1;
                    };
                    const int32_t lead = std::min(run, path::kDetectorLead);
                    for (int32_t k = 0; k < lead; ++k) {
                        detectorPair(k);
                    }
                    for (int32_t k = 0; k < run - lead; ++k) {
                        detectorPair(k + lead);
                        cutPair(k);
                    }
                    for (int32_t k = run - lead; k < run; ++k) {
                        cutPair(k);
                    }
                });
}

// The decimator's outputs for the batch (HalfBandFilter::decimate): z = 0.5 * (the second
// sample of the pair 16 frames back) + the sums over the first samples, by the strategy of the
// instruction set.
template <class Isa, bool Wide>
QUESSA_ALWAYS_INLINE inline void DeessCore::decimateBatch(float* outL, float* outR,
                                                          int32_t frames) {
    float* const out[2] = {outL, outR};
    for (int c = 0; c < 2; ++c) {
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
template <class Isa> QUESSA_ALWAYS_INLINE inline void DeessCore::moveHistories(int32_t frames) {
    for (int c = 0; c < 2; ++c) {
        std::copy(upInput_[c] + frames, upInput_[c] + frames + kUpHistory, upInput_[c]);
        std::copy(downEven_[c] + frames, downEven_[c] + frames + kEvenHistory, downEven_[c]);
        std::copy(downOdd_[c] + frames, downOdd_[c] + frames + kOddHistory, downOdd_[c]);
    }
}

} // namespace quessa
