#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dsp/HalfBandFilter.h"
#include "dsp/Simd.h"
#include "dsp/Svf.h"

namespace quessa {

namespace path {
template <class Isa> struct CutBands;
} // namespace path

// The parameter snapshot the plug-in hands to the core once per block, in plain units.
struct DeessParams {
    float frequency = 5000.0f; // Hz
    float threshold = -24.0f;  // dB
    float range = 12.0f;       // dB
    int32_t shape = 1;         // 0 Bell, 1 Shelf
    int32_t listen = 0;        // 0 Output, 1 Delta, 2 Detector
    float release = 55.0f;     // ms
    float width = 1.0f;        // Q
    float cutOffset = 0.0f;    // semitones
    float output = 0.0f;       // dB
};

// A 64-entry delay ring per channel: write at pos, read `delay` entries behind, advance.
//   y[n] = x[n - delay],  0 <= delay < 64
struct DelayRing {
    static constexpr int32_t kSize = 64;
    static constexpr int32_t kMask = kSize - 1;

    float ring[kSize] = {};
    int32_t pos = 0;

    float push(float x, int32_t delay) {
        ring[pos] = x;
        const float y = ring[(pos - delay) & kMask];
        pos = (pos + 1) & kMask;
        return y;
    }
};

// The gain computer's soft knee reaches this many dB either side of the threshold.
constexpr float kKneeHalfWidth = 3.0f;

// The gain computer's static curve: the gain reduction in dB for a level `over` dB above the
// threshold. A quadratic soft knee 6 dB wide centred on the threshold, ratio 3:1 above it,
// capped at `range` (>= 0):
//   GR = 0                            over <= -3
//   GR = (over + 3)^2 * (2/3) / 12    -3 < over < 3
//   GR = over * 2/3                   over >= 3
inline float softKneeReduction(float over, float range) {
    constexpr float kKneeSlope = 0.6666666f;            // 1 - 1/3, the 3:1 ratio, just below 2/3
    constexpr float kKneeScale = 4.0f * kKneeHalfWidth; // twice the knee's width: 12
    float gr = 0.0f;
    if (over <= -kKneeHalfWidth) {
        gr = 0.0f;
    } else if (over < kKneeHalfWidth) {
        gr = (over + kKneeHalfWidth) * ((over + kKneeHalfWidth) * kKneeSlope) / kKneeScale;
    } else {
        gr = over * kKneeSlope;
    }
    return std::min(range, gr);
}

// The de-essing core: a fixed-size record (no pointers, no allocation) that runs a stereo
// signal at twice the host rate. Per processing frame, channel c:
//   d_c = 0.5 * band_c(x_c)                       detector band-pass, Q 2, unity at its centre
//   env_c += (|d_c| > env_c ? attack : release) * (|d_c| - env_c)
//   every 8 frames: A = 10^(-GR(max env) / 40), step = (A - u) / 8;  every frame: u += step
//   E = x_c delayed 9 host frames;  delta = bell or shelf cut of E for gain u (crossfaded)
//   o_c = mixDetector * d_c(delayed) + mixOutput * outputGain * (E - delta) + mixDelta * delta
// The weights and the output gain are one-pole smoothers; as single-precision recursions they
// come to rest where a step no longer changes them, which isSettled() accepts as settled.
//
// The sample path runs both channels side by side in four-lane vectors (simd::f4), each lane
// doing exactly the scalar arithmetic of its channel, so the results are those of the
// per-channel formulas above bit for bit. The half-band filters work on batches of up to
// kBatch host frames with four consecutive outputs per vector; each output still sums its 16
// symmetric tap pairs in order (HalfBandFilter's arithmetic).
// Audio-path operations are real-time safe: no allocation, locks, system calls or exceptions.
class DeessCore {
public:
    // The processing rate over the host rate, with oversampling (as the plug-in runs).
    static constexpr int32_t kOversampling = 2;
    // Look-ahead of the dry and detector paths, in host frames.
    static constexpr int32_t kLookahead = 9;
    // Latency with oversampling, in host frames: the half-band pair plus the look-ahead.
    static constexpr int32_t kLatency = 40;
    static_assert(HalfBandFilter::kRoundTripLatency + kLookahead == kLatency,
                  "latency is the half-band round trip plus the look-ahead");
    static_assert(kOversampling * kLookahead < DelayRing::kSize, "look-ahead fits the delay ring");
    // Host frames the half-band filters handle at a time.
    static constexpr int32_t kBatch = 128;
    // Host frames between coefficient updates (band glide, retuning, output gain target), and
    // processing frames between gain updates, over which the gain ramps to each new target.
    // Powers of two: the countdowns wrap by masking (skipFrames).
    static constexpr int32_t kCoefficientInterval = 16;
    static constexpr int32_t kGainInterval = 8;
    static_assert((kCoefficientInterval & (kCoefficientInterval - 1)) == 0 &&
                      (kGainInterval & (kGainInterval - 1)) == 0,
                  "the update intervals are powers of two");
    // Time constants of the one-pole smoothers, in seconds: the envelope's attack, the mix
    // weights (Listen and Shape crossfades), the band frequency's glide and the output gain.
    static constexpr float kAttackTime = 0.0005f;
    static constexpr float kMixTime = 0.008f;
    static constexpr float kGlideTime = 0.02f;
    static constexpr float kOutputTime = 0.02f;
    // The detector band-pass's damping (Q 2); k * band is the band at unity gain.
    static constexpr float kDetectorDamping = 0.5f;
    // The band frequency stays within [kMinFrequency, kMaxFrequencyRatio * host rate].
    static constexpr float kMinFrequency = 1000.0f;
    static constexpr float kMaxFrequencyRatio = 0.45f;

    // Prepares for the rate; on x86-64 processors with AVX, and on armhf processors with NEON,
    // the oversampled path then runs a copy compiled for those instructions (same results,
    // fewer instructions).
    void prepare(double sampleRate, bool oversample);
    void applyParams(const DeessParams& p);
    void reset();
    // Outputs may alias inputs. Real-time safe; any frame count, 16-frame update cadence
    // carried across calls.
    void process(const float* inL, const float* inR, float* outL, float* outR, int32_t frames);
    // One channel: out is what process(in, in, out, other, frames) leaves in out, bit for bit,
    // and the core's readable state (envelopes, gain, peaks, smoothers) is what that call
    // leaves, envelope(1) included. Cheaper: the half-band filters run one channel. The
    // channels' histories are not both kept, so a caller switches between process and
    // processMono only after reset. Outputs may alias inputs; real-time safe; any frame count,
    // cadences carried across calls as in process.
    void processMono(const float* in, float* out, int32_t frames);

    // The power switch's crossfade at rest (PowerCrossfade.h): out[i] = p * (wet[i] - dry[i]) +
    // dry[i] for i in from..to-1, p exactly 0 or 1. On armhf processors with NEON it runs the
    // NEON copy, four lanes per instruction, where the plug-in's own code is built for VFP.
    void crossfadeAtRest(float p, const float* wet, const float* dry, float* out, int32_t from,
                         int32_t to) const;

    // What the plug-in's silence sleep reads and does: whether the smoothers and the band
    // frequency rest, the envelopes, gain ramp and release, and skipping frames that would only
    // move the update cadences on.
    bool isSettled() const;
    void skipFrames(int64_t n);
    float envelope(int ch) const { return envelope_[ch & 1]; }
    float gain() const { return gain_; }
    float gainTarget() const { return gainTarget_; }
    float gainStep() const { return gainStep_; }
    float releaseCoeff() const { return releaseCoeff_; }
    int32_t oversampleFactor() const { return oversampleFactor_; }
    // The meters: the largest detector level and gain reduction (dB) since the last call.
    float takeDetectorPeak();
    float takeGainReductionPeak();
    // The same peaks, read without taking them.
    float detectorPeak() const { return detectorPeak_; }
    float gainReductionPeak() const { return gainReductionPeak_; }

    // Whether the oversampled path may use the AVX or NEON copy where the processor has it
    // (prepare allows it); off runs the baseline (SSE2 on x86-64, VFPv3-D16 on armhf), with
    // the same results, until the next prepare. Benchmarks and tests compare the two.
    void allowExtendedInstructions(bool allow);
    // Whether the oversampled path runs the AVX (x86-64) or NEON (armhf) copy now.
    bool usesExtendedInstructions() const { return useExtended_; }

    // The core's state as it stands, read only (for diagnostics and tests).
    // The parameters as the core uses them: the last applied, clamped to their ranges.
    DeessParams params() const;
    // The host rate (after the fallback for rates of 1000 Hz or less) and the processing rate.
    float sampleRate() const { return sampleRate_; }
    float processRate() const { return processRate_; }
    // The look-ahead of the dry and detector paths, in processing frames.
    int32_t lookahead() const { return lookahead_; }
    // The envelope's attack coefficient per processing frame (releaseCoeff above for the release).
    float attackCoeff() const { return attackCoeff_; }
    // ln of the band frequency as it glides toward the Frequency parameter (the detector's
    // centre; the cut's before the offset). It glides in this log domain.
    float logBandFrequency() const { return logFrequency_; }
    // The smoothed output gain (linear) and where it glides to now.
    float outputGain() const { return outputGain_; }
    float outputGainTarget() const { return outputGainTarget_; }
    // The output mix weights as they glide after a Listen or Shape change: 1 for the selected
    // listen mode (output, delta, detector) and shape (shelf 1, bell 0) once settled.
    struct MixWeights {
        float output;
        float delta;
        float detector;
        float shelf;
    };
    MixWeights mixWeights() const { return {mixOutput_, mixDelta_, mixDetector_, mixShelf_}; }
    // The filters' tunings: the detector band-pass, the bell and the high shelf (the shelf for
    // the current gain target).
    const SvfCoeffs& detectorCoeffs() const { return detectorCoeffs_; }
    const SvfCoeffs& bellCoeffs() const { return bellCoeffs_; }
    const SvfCoeffs& shelfCoeffs() const { return shelfCoeffs_; }

private:
    // Control state: parameters, coefficients, envelopes, gain and smoothers.
    SvfCoeffs detectorCoeffs_;
    SvfCoeffs bellCoeffs_;
    SvfCoeffs shelfCoeffs_;
    float frequency_ = 5000.0f;
    float threshold_ = -24.0f;
    float range_ = 12.0f;
    int32_t shape_ = 1;
    int32_t listen_ = 0;
    float release_ = 55.0f;
    float width_ = 1.0f;
    float cutOffset_ = 0.0f;
    float output_ = 0.0f;
    int32_t oversampleFactor_ = kOversampling;
    int32_t lookahead_ = kOversampling * kLookahead;
    float detectorPeak_ = 0.0f;
    float sampleRate_ = 44100.0f;
    float processRate_ = 88200.0f;
    float attackCoeff_ = 0.02f;
    float releaseCoeff_ = 0.0002f;
    float mixCoeff_ = 0.001f;
    float frequencyCoeff_ = 0.1f;
    float outputCoeff_ = 0.001f;
    float envelope_[2] = {};
    float kneeStart_ = 0.03f;
    float gain_ = 1.0f;
    float gainTarget_ = 1.0f;
    float gainStep_ = 0.0f;
    float cutG_ = 0.3f;
    int32_t gainCountdown_ = 0;
    int32_t coefficientCountdown_ = 0;
    float logFrequency_ = 9.0f;
    float mixOutput_ = 1.0f;
    float mixDelta_ = 0.0f;
    float mixDetector_ = 0.0f;
    float mixShelf_ = 0.0f;
    float outputGain_ = 1.0f;
    float outputGainTarget_ = 1.0f;
    float gainReductionPeak_ = 0.0f;

    // The coefficient update due every 16 host frames (band glide, retune).
    void updateCoefficients();

    // The gain computer at an update frame (DeessCorePath.h): from the louder envelope m and
    // the gain ramp's value before the frame, the new target (the shelf retuned when it changes)
    // and the peaks; returns the ramp's step.
    template <class Isa> float computeGain(float m, float gainBefore);
    // The sample path's registers and steps (DeessCorePath.h), compiled once per instruction
    // set: Isa is the tag of the translation unit's vector variant (simd::Isa).
    template <class Isa> struct Lanes;
    // Where the output mix weights glide to: 1 for the selected listen mode and shape.
    MixWeights mixTargets() const;
    // The half-band filters' histories before a batch: the interpolator's last 31 inputs, the
    // decimator's last 31 first samples of a pair (its window) and 16 second samples (the
    // centre tap reads the one 16 frames back).
    static constexpr int32_t kUpHistory = HalfBandFilter::kBranchSpan;
    static constexpr int32_t kEvenHistory = HalfBandFilter::kBranchSpan;
    static constexpr int32_t kOddHistory = HalfBandFilter::kPairs;
    static_assert(kBatch % 4 == 0, "whole vectors of outputs per batch");
    // Processing frames of one call of inPasses at most: a batch at twice the host rate.
    static constexpr int32_t kMaxLineFrames = kOversampling * kBatch;
    static constexpr int32_t kLookaheadHistory = kOversampling * kLookahead;

    void deriveParams();
    void refreshTargets();
    void setCoefficients(float logFrequency);
    template <class Isa> Lanes<Isa> loadLanes() const;
    template <class Isa> void storeLanes(const Lanes<Isa>& v);
    // The two halves of a processing frame. The detector half needs only the input and leaves
    // the look-ahead line per frame; after the frames where a gain update is due, planGain runs
    // the gain computer and leaves a gain plan. The cut half follows in a pass of its own
    // (inPasses), taking each plan (takeGainPlan) before its frame. So the gain computer's
    // logarithm, exponential, square root and division stay off the cut filters' chain of
    // dependent steps. Smoothing: whether the output gain and mix weights still move (the
    // cut pass chooses the copy once per run, see Lanes::smoothing).
    template <class Isa>
    void detectorStep(Lanes<Isa>& v, const float* x, simd::f4Data& entry); // x: {left, right}
    template <class Isa> void planGain(Lanes<Isa>& v);
    template <class Isa> void takeGainPlan(Lanes<Isa>& v);
    template <class Isa, bool Smoothing> path::CutBands<Isa> cutFilters(Lanes<Isa>& v, simd::f4 e);
    template <class Isa>
    static simd::f4 mixOutput(const Lanes<Isa>& v, simd::f4 e, simd::f4 d, simd::f4 bellDelta,
                              simd::f4 shelfDelta);
    template <class Isa, bool Smoothing>
    void cutStep(Lanes<Isa>& v, const simd::f4Data& delayedEntry, float& o0, float& o1);
    // After `frames` processing frames (a batch's passes): the last look-ahead entries move to the
    // front.
    void advanceLookahead(int32_t frames);
    // Host frames [0, frames) in two passes, Factor processing frames per host frame.
    // detectorHalf(v, i, k) and cutHalf(v, i, k, smoothing) run processing frame k counted from
    // host frame i's first (half k % Factor of host frame i + k / Factor); k and smoothing are
    // compile-time constants (std::integral_constant), so an unrolled period addresses its
    // frames from one base.
    template <class Isa, int32_t Factor, class DetectorHalf, class CutHalf>
    void inPasses(int32_t frames, DetectorHalf detectorHalf, CutHalf cutHalf);
    // Mono (processMono): the right channel is the left one; outR is not written (may be null)
    // and the right channel's half-band histories are left as they are.
    template <bool Mono>
    void runDirect(const float* inL, const float* inR, float* outL, float* outR, int32_t frames);
    template <bool Mono>
    void runOversampled(const float* inL, const float* inR, float* outL, float* outR,
                        int32_t frames);
    template <bool Mono>
    void runOversampledAvx(const float* inL, const float* inR, float* outL, float* outR,
                           int32_t frames);
    // DeessCoreNeon.cpp, compiled for NEON (armhf).
    template <bool Mono>
    void runOversampledNeon(const float* inL, const float* inR, float* outL, float* outR,
                            int32_t frames);
    // A whole call, batch by batch, on the path the rate and the processor choose.
    template <bool Mono>
    void processBatches(const float* inL, const float* inR, float* outL, float* outR,
                        int32_t frames);
    static void crossfadeAtRestNeon(float p, const float* wet, const float* dry, float* out,
                                    int32_t from, int32_t to);
    // The oversampled path for a batch of up to kBatch host frames, as its named steps
    // (DeessCorePath.h): take the batch in, interpolate it, process its frames, decimate them,
    // move the histories on. Wide: the half-band filters eight outputs per vector (the AVX copy).
    template <class Isa, bool Mono, bool Wide = false>
    void runOversampledBody(const float* inL, const float* inR, float* outL, float* outR,
                            int32_t frames);
    template <class Isa, bool Mono>
    void takeBatch(const float* inL, const float* inR, int32_t frames);
    template <class Isa, bool Mono, bool Wide> void interpolateBatch(int32_t frames);
    template <class Isa, bool Mono> void processBatch(int32_t frames);
    template <class Isa, bool Mono, bool Wide>
    void decimateBatch(float* outL, float* outR, int32_t frames);
    template <class Isa, bool Mono> void moveHistories(int32_t frames);
    // The half-band filters' strategies, one per instruction set: by taps (four outputs per
    // vector, each tap's coefficient in all lanes), by blocks (windows built from whole vectors,
    // simd::kExtractWindows), and wide (the AVX copy, eight outputs per 256-bit vector, x86-64
    // only). Each interpolates the batch into upFiltered_ and upCentre_, or decimates channel
    // c's processed batch into out.
    template <class Isa, bool Mono> void interpolateByTaps(int32_t frames);
    template <class Isa, bool Mono> void interpolateByBlocks(int32_t frames);
    template <bool Mono> void interpolateWide(int32_t frames);
    template <class Isa> void decimateByTaps(int c, float* out, int32_t frames);
    template <class Isa> void decimateByBlocks(int c, float* out, int32_t frames);
    void decimateWide(int c, float* out, int32_t frames);
    // What every interpolation strategy leaves for outputs i..i+3: the filtered phase of both
    // channels and the centre phase, each interleaved L R L R as the frames take them (F4: the
    // instruction set's simd::f4). Mono: right is left, and the centre phase is the left one's.
    template <class Isa, bool Mono, class F4> void storeInterpolated(int32_t i, F4 left, F4 right);

    // The coefficients last computed by setCoefficients and what they were computed from:
    // the same inputs give the same coefficients, so the work is skipped.
    float tunedLogFrequency_ = 0.0f;
    float tunedCutOffset_ = 0.0f;
    float tunedWidth_ = 0.0f;
    bool tuned_ = false;
    // log(frequency_) and the output gain for output_ (deriveParams), and the values they were
    // computed from (NaN: none yet).
    float logTarget_ = 0.0f;
    float logTargetFrom_ = __builtin_nanf("");
    float outputTarget_ = 1.0f;
    float outputTargetFrom_ = __builtin_nanf("");
    // The oversampled path runs the AVX copy (x86-64) or the NEON copy (armhf).
    bool useExtended_ = false;

    // Sample-path state. Lanes of the filter states: detector {L, R, 0, 0}; cut
    // {bell L, bell R, shelf L, shelf R}; look-ahead ring entries {x L, x R, d L, d R}.
    simd::f4Data detectorIc1_ = {};
    simd::f4Data detectorIc2_ = {};
    simd::f4Data cutIc1_ = {};
    simd::f4Data cutIc2_ = {};
    // Plans from the detector pass to the cut pass, in the order of their frames. A gain plan
    // per gain update: the ramp's step and the cut filters' coefficients {bell L, bell R,
    // shelf L, shelf R}. A cut plan per coefficient update: the host frame of the batch from
    // which it holds, the cut filters' coefficients, the scales {k bell, k bell, sqrt2, sqrt2}
    // and the output gain's target.
    struct GainPlan {
        simd::f4Data a1;
        simd::f4Data a2;
        simd::f4Data a3;
        float step;
    };
    struct CutPlan {
        simd::f4Data a1;
        simd::f4Data a2;
        simd::f4Data a3;
        simd::f4Data scales;
        float outputGainTarget;
        int32_t frame;
    };
    static constexpr int32_t kGainPlans = kMaxLineFrames / kGainInterval;
    static constexpr int32_t kCutPlans = kBatch / kCoefficientInterval;
    static_assert(kMaxLineFrames % kGainInterval == 0 && kBatch % kCoefficientInterval == 0,
                  "a batch holds at most this many updates of each kind");
    // The first 16 off-centre taps of the half-band filters (HalfBandFilter::coeffs), each in
    // all four lanes; the other 16 mirror them.
    simd::f4Data halfBandTaps_[HalfBandFilter::kPairs] = {};
    // The same 16 taps four to a vector, in order (the ARM copies multiply by lane).
    simd::f4Data halfBandTapsPacked_[HalfBandFilter::kPairs / 4] = {};
    // Per channel, oldest first: the interpolator's last 31 inputs followed by the batch; the
    // two phases of its output for the batch; the decimator's first samples of each processed pair
    // (31 of history, then the batch) and second samples (16 of history, then the batch).
    float upInput_[2][kUpHistory + kBatch] = {};
    float upFiltered_[2 * kBatch] = {}; // both channels interleaved, L R L R ...
    float upCentre_[2 * kBatch] = {};   // the other phase, interleaved the same way
    // The cut pass's outputs, one entry {even L, even R, odd L, odd R} per host frame of the
    // batch, before decimateBatch moves them into the two lines below.
    simd::f4Data cutOutput_[kBatch] = {};
    float downEven_[2][kEvenHistory + kBatch] = {};
    float downOdd_[2][kOddHistory + kBatch] = {};
    // Look-ahead line, one entry {x L, x R, d L, d R} per processing frame: the last
    // kLookaheadHistory frames, then the batch being processed. It moves on once per batch. The
    // line and the plans go last in the record, so that the members before them stay within
    // reach of short load and store offsets (VFP: 1020 bytes).
    simd::f4Data lookaheadLine_[kLookaheadHistory + kMaxLineFrames] = {};
    GainPlan gainPlans_[kGainPlans] = {};
    CutPlan cutPlans_[kCutPlans] = {};
};

} // namespace quessa
