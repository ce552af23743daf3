#include "dsp/DeessCore.h"

#include "dsp/DeessCorePath.h"
#include "dsp/FastMath.h"
#include "dsp/PowerCrossfade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#if QUESSA_HAS_NEON_PATH
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace quessa {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kSemitone = 0.083333336f; // 1/12
constexpr float kSnap = 0.00001f;         // log-frequency distance that counts as arrived

// The coefficient of a one-pole smoother stepped `steps` times per `time` seconds at `rate`.
float smoothingCoeff(float steps, float rate, float time) {
    return 1.0f - std::exp(-steps / (rate * time));
}

float dbToGain(float db) {
    return std::pow(10.0f, db * 0.05f);
}

// True when one more fused smoothing step v + c * (target - v) would give back v exactly.
bool unchangedByStep(float v, float target, float c) {
    return std::fmaf(c, target - v, v) == v;
}

} // namespace

void DeessCore::prepare(double sampleRate, bool oversample) {
    sampleRate_ = sampleRate > 1000.0 ? static_cast<float>(sampleRate) : 44100.0f;
    oversampleFactor_ = oversample ? kOversampling : 1;
    processRate_ = sampleRate_ * static_cast<float>(oversampleFactor_);
    lookahead_ = kLookahead * oversampleFactor_;
    HalfBandFilter design;
    design.design();
    for (int32_t j = 0; j < HalfBandFilter::kPairs; ++j) {
        const float c = design.coeffs[j];
        halfBandTaps_[j] = simd::f4Data{{c, c, c, c}};
        halfBandTapsPacked_[j / 4].v[j % 4] = c;
    }
    tuned_ = false;
    allowExtendedInstructions(true);
    attackCoeff_ = smoothingCoeff(1.0f, processRate_, kAttackTime);
    mixCoeff_ = smoothingCoeff(1.0f, processRate_, kMixTime);
    // The band frequency glides by one step per coefficient update.
    frequencyCoeff_ = smoothingCoeff(kCoefficientInterval, sampleRate_, kGlideTime);
    outputCoeff_ = smoothingCoeff(1.0f, processRate_, kOutputTime);
    deriveParams();
    reset();
}

void DeessCore::allowExtendedInstructions(bool allow) {
#if QUESSA_HAS_AVX_PATH
    __builtin_cpu_init();
    useExtended_ = allow && __builtin_cpu_supports("avx");
#elif QUESSA_HAS_NEON_PATH
    useExtended_ = allow && (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
    (void)allow;
#endif
}

void DeessCore::applyParams(const DeessParams& p) {
    frequency_ = p.frequency;
    threshold_ = p.threshold;
    range_ = p.range;
    shape_ = p.shape;
    listen_ = p.listen;
    release_ = p.release;
    width_ = p.width;
    cutOffset_ = p.cutOffset;
    output_ = p.output;
    deriveParams();
}

// Clamps the stored snapshot and refreshes the values derived from it. The lower bound is
// applied first and as max(bound, value), so a NaN falls to the lower bound.
void DeessCore::deriveParams() {
    frequency_ = std::max(kMinFrequency, frequency_);
    frequency_ = std::min(kMaxFrequencyRatio * sampleRate_, frequency_);
    range_ = std::min(24.0f, std::max(0.0f, range_));
    width_ = std::min(12.0f, std::max(0.3f, width_));
    // As smoothingCoeff for the Release time (at least 1 ms), the milliseconds scaled last.
    constexpr float kMillisecond = 0.001f;
    releaseCoeff_ =
        1.0f - std::exp(-1.0f / (processRate_ * std::max(1.0f, release_) * kMillisecond));
    kneeStart_ = dbToGain(threshold_ - kKneeHalfWidth);
    refreshTargets();
}

// The coefficient updates read these every 16 frames; they change only with the values.
void DeessCore::refreshTargets() {
    if (!(frequency_ == logTargetFrom_)) {
        logTarget_ = std::log(frequency_);
        logTargetFrom_ = frequency_;
    }
    if (!(output_ == outputTargetFrom_)) {
        outputTarget_ = dbToGain(output_);
        outputTargetFrom_ = output_;
    }
}

DeessParams DeessCore::params() const {
    DeessParams p;
    p.frequency = frequency_;
    p.threshold = threshold_;
    p.range = range_;
    p.shape = shape_;
    p.listen = listen_;
    p.release = release_;
    p.width = width_;
    p.cutOffset = cutOffset_;
    p.output = output_;
    return p;
}

DeessCore::MixWeights DeessCore::mixTargets() const {
    MixWeights t;
    t.output = listen_ == 0 ? 1.0f : 0.0f;
    t.delta = listen_ == 1 ? 1.0f : 0.0f;
    t.detector = listen_ == 2 ? 1.0f : 0.0f;
    t.shelf = shape_ == 1 ? 1.0f : 0.0f;
    return t;
}

void DeessCore::reset() {
    envelope_[0] = 0.0f;
    envelope_[1] = 0.0f;
    detectorIc1_ = simd::f4Data{};
    detectorIc2_ = simd::f4Data{};
    cutIc1_ = simd::f4Data{};
    cutIc2_ = simd::f4Data{};
    std::fill(std::begin(lookaheadLine_), std::end(lookaheadLine_), simd::f4Data{});
    for (int c = 0; c < 2; ++c) {
        std::fill(std::begin(upInput_[c]), std::end(upInput_[c]), 0.0f);
        std::fill(std::begin(downEven_[c]), std::end(downEven_[c]), 0.0f);
        std::fill(std::begin(downOdd_[c]), std::end(downOdd_[c]), 0.0f);
    }
    detectorPeak_ = 0.0f;
    gainStep_ = 0.0f;
    gainCountdown_ = 0;
    gain_ = 1.0f;
    gainTarget_ = 1.0f;
    // Coefficients without glide: the band frequency snaps to its target, the shelf is
    // tuned for no cut.
    refreshTargets();
    logFrequency_ = logTarget_;
    outputGainTarget_ = outputTarget_;
    setCoefficients(logFrequency_);
    const MixWeights targets = mixTargets();
    mixOutput_ = targets.output;
    mixDelta_ = targets.delta;
    mixDetector_ = targets.detector;
    mixShelf_ = targets.shelf;
    outputGain_ = outputGainTarget_;
    coefficientCountdown_ = 0;
    gainReductionPeak_ = 0.0f;
}

void DeessCore::updateCoefficients() {
    // One step of the exponential glide of the band frequency in the log domain; the snap
    // ends the approach where single precision still resolves the remaining distance.
    const float t = logTarget_;
    float s = logFrequency_ + frequencyCoeff_ * (t - logFrequency_);
    if (std::fabs(t - s) < kSnap) {
        s = t;
    }
    logFrequency_ = s;
    outputGainTarget_ = outputTarget_;
    if (!(tuned_ && s == tunedLogFrequency_ && cutOffset_ == tunedCutOffset_ &&
          width_ == tunedWidth_)) {
        setCoefficients(s);
    }
}

// Tunes the three filters for the band frequency exp(logFrequency) and the current gain
// target; the filter states carry on.
void DeessCore::setCoefficients(float logFrequency) {
    tuned_ = true;
    tunedLogFrequency_ = logFrequency;
    tunedCutOffset_ = cutOffset_;
    tunedWidth_ = width_;
    const float f = std::exp(logFrequency);
    const float ratio = std::exp2(cutOffset_ * kSemitone);
    const float fc = std::min(kMaxFrequencyRatio * sampleRate_, f * ratio);
    const float g1 = std::tan(kPi * f / processRate_);
    const float g2 = std::tan(kPi * fc / processRate_);
    cutG_ = g2;
    detectorCoeffs_.setTuning(g1, kDetectorDamping);
    bellCoeffs_.setTuning(g2, 1.0f / width_);
    shelfCoeffs_.setTuning(g2 * std::sqrt(gainTarget_), kSqrt2);
}

void DeessCore::advanceLookahead(int32_t frames) {
    std::copy(lookaheadLine_ + frames, lookaheadLine_ + frames + kLookaheadHistory, lookaheadLine_);
}

void DeessCore::process(const float* inL, const float* inR, float* outL, float* outR,
                        int32_t frames) {
    processBatches<false>(inL, inR, outL, outR, frames);
}

// The stereo path with the left channel on both sides, the right one's output not written: the
// left output and every value the core keeps are those of the stereo call with equal channels.
void DeessCore::processMono(const float* in, float* out, int32_t frames) {
    processBatches<true>(in, in, out, nullptr, frames);
}

template <bool Mono>
void DeessCore::processBatches(const float* inL, const float* inR, float* outL, float* outR,
                               int32_t frames) {
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(kBatch, frames - done);
        float* const right = Mono ? nullptr : outR + done;
        if (oversampleFactor_ != kOversampling) {
            runDirect<Mono>(inL + done, inR + done, outL + done, right, n);
#if QUESSA_HAS_AVX_PATH
        } else if (useExtended_) {
            runOversampledAvx<Mono>(inL + done, inR + done, outL + done, right, n);
#elif QUESSA_HAS_NEON_PATH
        } else if (useExtended_) {
            runOversampledNeon<Mono>(inL + done, inR + done, outL + done, right, n);
#endif
        } else {
            runOversampled<Mono>(inL + done, inR + done, outL + done, right, n);
        }
        done += n;
    }
}

template <bool Mono>
void DeessCore::runDirect(const float* inL, const float* inR, float* outL, float* outR,
                          int32_t frames) {
    // The detector pass reads every input before the cut pass writes: the outputs may alias them.
    inPasses<simd::Isa, 1>(
        frames,
        [&](Lanes<simd::Isa>& v, std::ptrdiff_t i, auto k) QUESSA_ALWAYS_INLINE {
            const float x[2] = {inL[i + k], inR[i + k]};
            simd::f4Data& entry = lookaheadLine_[kLookaheadHistory + i + k];
            detectorStep(v, x, entry);
            if constexpr (Mono && !simd::kLanesInOneRegister) {
                path::mirrorDetector(v, entry);
            }
        },
        [&](Lanes<simd::Isa>& v, std::ptrdiff_t i, auto k, auto smoothing) QUESSA_ALWAYS_INLINE {
            float o0;
            float o1;
            cutStep<simd::Isa, decltype(smoothing)::value>(
                v, lookaheadLine_[kLookaheadHistory + i + k - v.lookahead], o0, o1);
            outL[i + k] = o0;
            if constexpr (Mono) {
                if constexpr (!simd::kLanesInOneRegister) {
                    path::mirrorCut(v);
                }
            } else {
                outR[i + k] = o1;
            }
        });
}

template <bool Mono>
void DeessCore::runOversampled(const float* inL, const float* inR, float* outL, float* outR,
                               int32_t frames) {
    runOversampledBody<simd::Isa, Mono>(inL, inR, outL, outR, frames);
}

#if QUESSA_HAS_AVX_PATH
namespace {

// Eight outputs at a time, each summed as path::halfBandSums sums its four.
typedef float f8 __attribute__((vector_size(32)));

__attribute__((target("avx"))) inline f8 load8(const float* p) {
    f8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((target("avx"))) inline f8 splat8(float x) {
    return f8{x, x, x, x, x, x, x, x};
}

__attribute__((target("avx"))) inline f8 halfBandSums8(const simd::f4Data* c, const float* x) {
    constexpr int32_t kSpan = HalfBandFilter::kBranchSpan;
    f8 sum = {};
    for (int32_t j = 0; j < HalfBandFilter::kPairs; ++j) {
        sum = sum + splat8(c[j].v[0]) * (load8(x - j) + load8(x - kSpan + j));
    }
    return sum;
}

} // namespace

// As the other strategies, eight outputs at a time: each output's arithmetic is the same, so are
// the results. Whole vectors: outputs past the batch end are not used.
template <bool Mono>
__attribute__((target("avx"))) void DeessCore::interpolateWide(int32_t frames) {
    static_assert(kBatch % 8 == 0, "whole wide vectors per batch");
    const f8 gain = splat8(HalfBandFilter::kInterpolationGain);
    for (int32_t i = 0; i < frames; i += 8) {
        const f8 left = gain * halfBandSums8(halfBandTaps_, upInput_[0] + kUpHistory + i);
        const f8 right =
            Mono ? left : gain * halfBandSums8(halfBandTaps_, upInput_[1] + kUpHistory + i);
        storeInterpolated<simd::Isa, Mono>(i, __builtin_shufflevector(left, left, 0, 1, 2, 3),
                                           __builtin_shufflevector(right, right, 0, 1, 2, 3));
        storeInterpolated<simd::Isa, Mono>(i + 4, __builtin_shufflevector(left, left, 4, 5, 6, 7),
                                           __builtin_shufflevector(right, right, 4, 5, 6, 7));
    }
}

__attribute__((target("avx"))) void DeessCore::decimateWide(int c, float* out, int32_t frames) {
    const f8 centreTap = splat8(HalfBandFilter::kCentreTap);
    for (int32_t k = 0; k < frames; k += 8) {
        const f8 z = centreTap * load8(downOdd_[c] + k) +
                     halfBandSums8(halfBandTaps_, downEven_[c] + kEvenHistory + k);
        path::storeDecimated<simd::Isa>(out, k, z, frames);
    }
}

// The same code for processors with AVX: its three-operand instructions spare the register
// copies that SSE2's two-operand form needs, and the half-band filters take eight outputs per
// 256-bit vector. No FMA: every lane still rounds as before.
template <bool Mono>
__attribute__((target("avx"))) void DeessCore::runOversampledAvx(const float* inL, const float* inR,
                                                                 float* outL, float* outR,
                                                                 int32_t frames) {
    runOversampledBody<simd::Isa, Mono, true>(inL, inR, outL, outR, frames);
}
#endif

void DeessCore::crossfadeAtRest(float p, const float* wet, const float* dry, float* out,
                                int32_t from, int32_t to) const {
#if QUESSA_HAS_NEON_PATH
    if (useExtended_) {
        crossfadeAtRestNeon(p, wet, dry, out, from, to);
        return;
    }
#endif
    quessa::crossfadeAtRest<simd::Isa>(p, wet, dry, out, from, to);
}

bool DeessCore::isSettled() const {
    const float t = logTarget_;
    if (!(logFrequency_ == t || unchangedByStep(logFrequency_, t, frequencyCoeff_))) {
        return false;
    }
    if (outputGainTarget_ != outputTarget_) {
        return false;
    }
    if (!unchangedByStep(outputGain_, outputGainTarget_, outputCoeff_)) {
        return false;
    }
    const MixWeights targets = mixTargets();
    return unchangedByStep(mixShelf_, targets.shelf, mixCoeff_) &&
           unchangedByStep(mixOutput_, targets.output, mixCoeff_) &&
           unchangedByStep(mixDelta_, targets.delta, mixCoeff_) &&
           unchangedByStep(mixDetector_, targets.detector, mixCoeff_);
}

void DeessCore::skipFrames(int64_t n) {
    // Unsigned arithmetic wraps without overflow; masking keeps the phase modulo the intervals.
    constexpr uint64_t kGainMask = kGainInterval - 1;
    constexpr uint64_t kCoefficientMask = kCoefficientInterval - 1;
    const uint64_t frames = static_cast<uint64_t>(n);
    const uint64_t processed = static_cast<uint64_t>(oversampleFactor_) * frames;
    gainCountdown_ =
        static_cast<int32_t>((static_cast<uint64_t>(gainCountdown_) - processed) & kGainMask);
    coefficientCountdown_ = static_cast<int32_t>(
        (static_cast<uint64_t>(coefficientCountdown_) - frames) & kCoefficientMask);
}

float DeessCore::takeDetectorPeak() {
    const float p = detectorPeak_;
    detectorPeak_ = 0.0f;
    return p;
}

float DeessCore::takeGainReductionPeak() {
    const float p = gainReductionPeak_;
    gainReductionPeak_ = 0.0f;
    return p;
}

} // namespace quessa
