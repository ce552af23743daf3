#include "dsp/DeessCore.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quessa {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kSemitone = 0.083333336f;    // 1/12
constexpr float kKneeSlope = 0.6666666f;     // 1 - 1/3, the 3:1 ratio, just below 2/3
constexpr float kSnap = 0.00001f;            // log-frequency distance that counts as arrived
constexpr int32_t kCoefficientInterval = 16; // input frames between coefficient updates
constexpr int32_t kGainInterval = 8;         // processing frames between gain updates

float dbToGain(float db) {
    return std::pow(10.0f, db * 0.05f);
}

// True when one more fused smoothing step v + c * (target - v) would give back v exactly.
bool unchangedByStep(float v, float target, float c) {
    return std::fmaf(c, target - v, v) == v;
}

} // namespace

float softKneeReduction(float over, float range) {
    float gr = 0.0f;
    if (over <= -3.0f) {
        gr = 0.0f;
    } else if (over < 3.0f) {
        gr = (over + 3.0f) * ((over + 3.0f) * kKneeSlope) / 12.0f;
    } else {
        gr = over * kKneeSlope;
    }
    return std::min(range, gr);
}

void DeessCore::prepare(double sampleRate, bool oversample) {
    sampleRate_ = sampleRate > 1000.0 ? static_cast<float>(sampleRate) : 44100.0f;
    oversampleFactor_ = oversample ? 2 : 1;
    processRate_ = sampleRate_ * static_cast<float>(oversampleFactor_);
    lookahead_ = kLookahead << (oversample ? 1 : 0);
    HalfBandFilter design;
    design.design();
    for (int32_t j = 0; j < HalfBandFilter::kHalfTaps / 2; ++j) {
        halfBandTaps_[j] = simd::splat(design.coeffs[j]);
    }
    tuned_ = false;
    allowExtendedInstructions(true);
    attackCoeff_ = 1.0f - std::exp(-1.0f / (processRate_ * 0.0005f));
    mixCoeff_ = 1.0f - std::exp(-1.0f / (processRate_ * 0.008f));
    frequencyCoeff_ = 1.0f - std::exp(-16.0f / (sampleRate_ * 0.02f));
    outputCoeff_ = 1.0f - std::exp(-1.0f / (processRate_ * 0.02f));
    deriveParams();
    reset();
}

void DeessCore::allowExtendedInstructions(bool allow) {
#if QUESSA_HAS_AVX_PATH
    __builtin_cpu_init();
    useAvx_ = allow && __builtin_cpu_supports("avx");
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
    frequency_ = std::max(1000.0f, frequency_);
    frequency_ = std::min(0.45f * sampleRate_, frequency_);
    range_ = std::min(24.0f, std::max(0.0f, range_));
    width_ = std::min(12.0f, std::max(0.3f, width_));
    releaseCoeff_ = 1.0f - std::exp(-1.0f / (processRate_ * std::max(1.0f, release_) * 0.001f));
    kneeStart_ = dbToGain(threshold_ - 3.0f);
}

DeessCore::MixTargets DeessCore::mixTargets() const {
    MixTargets t;
    t.output = listen_ == 0 ? 1.0f : 0.0f;
    t.delta = listen_ == 1 ? 1.0f : 0.0f;
    t.detector = listen_ == 2 ? 1.0f : 0.0f;
    t.shelf = shape_ == 1 ? 1.0f : 0.0f;
    return t;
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

void DeessCore::reset() {
    envelope_[0] = 0.0f;
    envelope_[1] = 0.0f;
    detectorIc1_ = simd::f4{};
    detectorIc2_ = simd::f4{};
    cutIc1_ = simd::f4{};
    cutIc2_ = simd::f4{};
    std::fill(std::begin(lookaheadLine_), std::end(lookaheadLine_), simd::f4{});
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
    logFrequency_ = std::log(frequency_);
    outputGainTarget_ = dbToGain(output_);
    setCoefficients(logFrequency_);
    const MixTargets targets = mixTargets();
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
    const float t = std::log(frequency_);
    float s = logFrequency_ + frequencyCoeff_ * (t - logFrequency_);
    if (std::fabs(t - s) < kSnap) {
        s = t;
    }
    logFrequency_ = s;
    outputGainTarget_ = dbToGain(output_);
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
    const float fc = std::min(0.45f * sampleRate_, f * ratio);
    const float g1 = std::tan(kPi * f / processRate_);
    const float g2 = std::tan(kPi * fc / processRate_);
    cutG_ = g2;
    detectorCoeffs_.setTuning(g1, 0.5f);
    bellCoeffs_.setTuning(g2, 1.0f / width_);
    shelfCoeffs_.setTuning(g2 * std::sqrt(gainTarget_), kSqrt2);
}

void DeessCore::retuneShelf() {
    shelfCoeffs_.setTuning(cutG_ * std::sqrt(gainTarget_), kSqrt2);
}

// Stereo-linked gain computer: threshold with a 6 dB quadratic soft knee, ratio 3:1, the cut
// limited to the range; the gain then ramps linearly to its target over 8 frames.
void DeessCore::updateGain() {
    const float m = std::max(envelope_[0], envelope_[1]);
    detectorPeak_ = std::max(detectorPeak_, m);
    float a = 1.0f;
    if (m > kneeStart_) { // also keeps the logarithm away from silence
        // 20 log10(m) = 20 log10(2) log2(m);  10^(gr * -0.025) = 2^(gr * -0.025 log2(10)),
        // the exponent within [-2, 0] as gr is within [0, 24].
        const float gr = softKneeReduction(6.0205999f * log2Normal(m) - threshold_, range_);
        gainReductionPeak_ = std::max(gainReductionPeak_, gr);
        a = exp2Bounded(gr * -0.08304820f);
    }
    // The shelf is always tuned for the current target and cutG_ (setCoefficients retunes it
    // too), so an unchanged target leaves it as it is.
    if (a != gainTarget_) {
        gainTarget_ = a;
        retuneShelf();
    }
    gainStep_ = (a - gain_) * 0.125f;
    gainCountdown_ = kGainInterval - 1;
}

// The registers of the sample path during a run of frames: the filter states, the control
// values a frame changes and copies of the constants it reads, all local so that the compiler
// keeps them in registers between frames (stores to the audio buffers cannot touch them).
struct DeessCore::Lanes {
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

    void setWeights() {
        detectorWeight = simd::splat(mixDetector);
        outputWeight = simd::splat(mixOutput * outputGain);
        deltaWeight = simd::splat(mixDelta);
        shelfWeight = simd::splat(mixShelf);
    }

    void setCutCoeffs(const SvfCoeffs& bell, const SvfCoeffs& shelf) {
        cutA1 = simd::f4{bell.a1, bell.a1, shelf.a1, shelf.a1};
        cutA2 = simd::f4{bell.a2, bell.a2, shelf.a2, shelf.a2};
        cutA3 = simd::f4{bell.a3, bell.a3, shelf.a3, shelf.a3};
        cutScales = simd::f4{bell.k, bell.k, kSqrt2, kSqrt2};
    }
};

namespace {

// One smoothing step v + c * (t - v), unfused, as the frame computes it.
bool restsAt(float v, float t, float c) {
    return v + c * (t - v) == v;
}

// For four consecutive positions i (x pointing at the first one's newest sample x[i]):
//   sum_{j=0..15} c[j] * (x[i - j] + x[i - 31 + j]),  added up in order of j,
// the symmetric half of the half-band filter's taps, as HalfBandFilter adds it per output.
QUESSA_ALWAYS_INLINE inline simd::f4 halfBandSums(const simd::f4* c, const float* x) {
    simd::f4 sum = simd::splat(0.0f);
    for (int32_t j = 0; j < HalfBandFilter::kHalfTaps / 2; ++j) {
        sum += c[j] * (simd::load(x - j) + simd::load(x - 31 + j));
    }
    return sum;
}

} // namespace

DeessCore::Lanes DeessCore::loadLanes() const {
    Lanes v;
    v.detectorIc1 = detectorIc1_;
    v.detectorIc2 = detectorIc2_;
    v.cutIc1 = cutIc1_;
    v.cutIc2 = cutIc2_;
    v.envelope = simd::f4{envelope_[0], envelope_[1], 0.0f, 0.0f};
    v.detectorA1 = simd::splat(detectorCoeffs_.a1);
    v.detectorA2 = simd::splat(detectorCoeffs_.a2);
    v.detectorA3 = simd::splat(detectorCoeffs_.a3);
    v.setCutCoeffs(bellCoeffs_, shelfCoeffs_);
    v.attack = simd::splat(attackCoeff_);
    v.release = simd::splat(releaseCoeff_);
    v.gain = gain_;
    v.gainStep = gainStep_;
    v.gainCountdown = gainCountdown_;
    v.outputGain = outputGain_;
    v.mixOutput = mixOutput_;
    v.mixDelta = mixDelta_;
    v.mixDetector = mixDetector_;
    v.mixShelf = mixShelf_;
    v.outputCoeff = outputCoeff_;
    v.outputGainTarget = outputGainTarget_;
    v.mixCoeff = mixCoeff_;
    v.targets = mixTargets();
    v.smoothing = !(restsAt(outputGain_, outputGainTarget_, outputCoeff_) &&
                    restsAt(mixOutput_, v.targets.output, mixCoeff_) &&
                    restsAt(mixDelta_, v.targets.delta, mixCoeff_) &&
                    restsAt(mixDetector_, v.targets.detector, mixCoeff_) &&
                    restsAt(mixShelf_, v.targets.shelf, mixCoeff_));
    v.lookahead = lookahead_;
    v.setWeights();
    return v;
}

void DeessCore::storeLanes(const Lanes& v) {
    detectorIc1_ = v.detectorIc1;
    detectorIc2_ = v.detectorIc2;
    cutIc1_ = v.cutIc1;
    cutIc2_ = v.cutIc2;
    envelope_[0] = v.envelope[0];
    envelope_[1] = v.envelope[1];
    gain_ = v.gain;
    gainCountdown_ = v.gainCountdown;
    outputGain_ = v.outputGain;
    mixOutput_ = v.mixOutput;
    mixDelta_ = v.mixDelta;
    mixDetector_ = v.mixDetector;
    mixShelf_ = v.mixShelf;
}

// The detector half of a processing frame (lane 0 the left channel, lane 1 the right): the
// detector band-pass (SvfState::tick), halved to unity at its centre, and the envelopes. The
// input and the detector signal go into the look-ahead line at `slot`.
QUESSA_ALWAYS_INLINE inline void DeessCore::detectorStep(Lanes& v, const float* in, int32_t slot) {
    using simd::f4;
    using simd::splat;
    const f4 x = simd::loadPair(in);
    const f4 t = x - v.detectorIc2;
    const f4 band = v.detectorA1 * v.detectorIc1 + v.detectorA2 * t;
    const f4 low = v.detectorIc2 + v.detectorA2 * v.detectorIc1 + v.detectorA3 * t;
    v.detectorIc1 = splat(2.0f) * band - v.detectorIc1;
    v.detectorIc2 = splat(2.0f) * low - v.detectorIc2;
    const f4 d = splat(0.5f) * band;
    const f4 a = simd::abs(d);
    const f4 coeff = simd::select(a > v.envelope, v.attack, v.release);
    v.envelope = v.envelope + coeff * (a - v.envelope);
    lookaheadLine_[kLookaheadHistory + slot] = simd::lowHalves(x, d);
    envelopeLine_[slot] = v.envelope;
}

// The cut half of the processing frame at `slot`: gain computer and ramp, smoothers, the bell
// (lanes 0, 1) and shelf (lanes 2, 3) filters on the delayed input with their deltas as
// bellDelta and shelfDelta form them, and the output mix.
QUESSA_ALWAYS_INLINE inline void DeessCore::cutStep(Lanes& v, int32_t slot, float& o0, float& o1) {
    using simd::f4;
    using simd::splat;
    if (v.gainCountdown != 0) {
        --v.gainCountdown;
    } else {
        envelope_[0] = envelopeLine_[slot][0];
        envelope_[1] = envelopeLine_[slot][1];
        gain_ = v.gain;
        updateGain();
        v.gainStep = gainStep_;
        v.gainCountdown = gainCountdown_;
        v.setCutCoeffs(bellCoeffs_, shelfCoeffs_);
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

    const f4 delayed = lookaheadLine_[kLookaheadHistory + slot - v.lookahead];
    const f4 e = simd::lowTwice(delayed);   // {e L, e R, e L, e R}
    const f4 dd = simd::highTwice(delayed); // {d L, d R, d L, d R}
    const f4 ct = e - v.cutIc2;
    const f4 cband = v.cutA1 * v.cutIc1 + v.cutA2 * ct;
    const f4 clow = v.cutIc2 + v.cutA2 * v.cutIc1 + v.cutA3 * ct;
    v.cutIc1 = splat(2.0f) * cband - v.cutIc1;
    v.cutIc2 = splat(2.0f) * clow - v.cutIc2;
    // Scales {(1 - u^2) k, (1 - u^2) k, (1 - u) sqrt2, (1 - u) sqrt2}.
    const f4 gain = splat(u);
    const f4 squareCut = splat(1.0f) - gain * gain;
    const f4 scales = simd::lowHighHalves(squareCut, splat(1.0f) - gain) * v.cutScales;
    const f4 scaled = scales * cband;
    const f4 high = (e - splat(kSqrt2) * cband) - clow;
    const f4 shelf = scaled + squareCut * high;
    const f4 bellDelta = scaled;
    const f4 shelfDelta = simd::highTwice(shelf);
    const f4 delta = bellDelta + v.shelfWeight * (shelfDelta - bellDelta);

    const f4 o = v.detectorWeight * dd + v.outputWeight * (e - delta) + v.deltaWeight * delta;
    o0 = o[0];
    o1 = o[1];
}

void DeessCore::advanceLookahead(int32_t frames) {
    static_assert(kMaxRun == 2 * kCoefficientInterval, "a run fits the look-ahead line");
    std::copy(lookaheadLine_ + frames, lookaheadLine_ + frames + kLookaheadHistory, lookaheadLine_);
}

void DeessCore::process(const float* inL, const float* inR, float* outL, float* outR,
                        int32_t frames) {
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(kBatch, frames - done);
        if (oversampleFactor_ != 2) {
            runDirect(inL + done, inR + done, outL + done, outR + done, n);
#if QUESSA_HAS_AVX_PATH
        } else if (useAvx_) {
            runOversampledAvx(inL + done, inR + done, outL + done, outR + done, n);
#endif
        } else {
            runOversampled(inL + done, inR + done, outL + done, outR + done, n);
        }
        done += n;
    }
}

// Host frames [0, frames) in runs that end where the coefficients are due: updates them,
// then hands each run (first host frame, length) to runFrames with the lanes loaded.
template <class RunFrames>
QUESSA_ALWAYS_INLINE inline void DeessCore::inRuns(int32_t frames, int32_t factor,
                                                   RunFrames runFrames) {
    int32_t i = 0;
    while (i < frames) {
        if (coefficientCountdown_ == 0) {
            updateCoefficients();
            coefficientCountdown_ = kCoefficientInterval;
        }
        const int32_t run = std::min(coefficientCountdown_, frames - i);
        Lanes v = loadLanes();
        runFrames(v, i, run);
        storeLanes(v);
        advanceLookahead(factor * run);
        coefficientCountdown_ -= run;
        i += run;
    }
}

void DeessCore::runDirect(const float* inL, const float* inR, float* outL, float* outR,
                          int32_t frames) {
    inRuns(frames, 1, [&](Lanes& v, int32_t i, int32_t run) QUESSA_ALWAYS_INLINE {
        for (int32_t k = 0; k < run; ++k) {
            const float x[2] = {inL[i + k], inR[i + k]};
            detectorStep(v, x, k);
        }
        // Every input of the run is read: the outputs may alias them.
        for (int32_t k = 0; k < run; ++k) {
            float o0;
            float o1;
            cutStep(v, k, o0, o1);
            outL[i + k] = o0;
            outR[i + k] = o1;
        }
    });
}

// Up to kBatch host frames: interpolate the batch, process its frames in runs between
// coefficient updates, decimate. All inputs are read before any output is written.
QUESSA_ALWAYS_INLINE inline void DeessCore::runOversampledBody(const float* inL, const float* inR,
                                                               float* outL, float* outR,
                                                               int32_t frames) {
    const float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    for (int c = 0; c < 2; ++c) {
        std::copy(in[c], in[c] + frames, upInput_[c] + kUpHistory);
    }
    // The filtered phase y0 = 2 * sum (HalfBandFilter::interpolate); the other phase is the
    // input 15 frames back. Both go out with the channels interleaved, as the frames take
    // them. Whole vectors: outputs past the batch end are not used.
    for (int32_t i = 0; i < frames; i += 4) {
        const simd::f4 left =
            simd::splat(2.0f) * halfBandSums(halfBandTaps_, upInput_[0] + kUpHistory + i);
        const simd::f4 right =
            simd::splat(2.0f) * halfBandSums(halfBandTaps_, upInput_[1] + kUpHistory + i);
        simd::store(upFiltered_ + 2 * i, simd::interleaveLow(left, right));
        simd::store(upFiltered_ + 2 * i + 4, simd::interleaveHigh(left, right));
        const simd::f4 centreL = simd::load(upInput_[0] + kUpHistory - 15 + i);
        const simd::f4 centreR = simd::load(upInput_[1] + kUpHistory - 15 + i);
        simd::store(upCentre_ + 2 * i, simd::interleaveLow(centreL, centreR));
        simd::store(upCentre_ + 2 * i + 4, simd::interleaveHigh(centreL, centreR));
    }

    inRuns(frames, 2, [&](Lanes& v, int32_t i, int32_t run) QUESSA_ALWAYS_INLINE {
        for (int32_t k = 0; k < run; ++k) {
            detectorStep(v, upFiltered_ + 2 * (i + k), 2 * k);
            detectorStep(v, upCentre_ + 2 * (i + k), 2 * k + 1);
            float p0;
            float p1;
            cutStep(v, 2 * k, p0, p1);
            downEven_[0][kEvenHistory + i + k] = p0;
            downEven_[1][kEvenHistory + i + k] = p1;
            cutStep(v, 2 * k + 1, p0, p1);
            downOdd_[0][kOddHistory + i + k] = p0;
            downOdd_[1][kOddHistory + i + k] = p1;
        }
    });

    for (int c = 0; c < 2; ++c) {
        // z = 0.5 * (second sample of the pair 16 frames back) + sum (HalfBandFilter::decimate).
        for (int32_t k = 0; k < frames; k += 4) {
            const simd::f4 z = simd::splat(0.5f) * simd::load(downOdd_[c] + k) +
                               halfBandSums(halfBandTaps_, downEven_[c] + kEvenHistory + k);
            if (k + 4 <= frames) {
                simd::store(out[c] + k, z);
            } else {
                for (int32_t l = 0; l < frames - k; ++l) {
                    out[c][k + l] = z[l];
                }
            }
        }
        // The histories move on by the batch.
        std::copy(upInput_[c] + frames, upInput_[c] + frames + kUpHistory, upInput_[c]);
        std::copy(downEven_[c] + frames, downEven_[c] + frames + kEvenHistory, downEven_[c]);
        std::copy(downOdd_[c] + frames, downOdd_[c] + frames + kOddHistory, downOdd_[c]);
    }
}

void DeessCore::runOversampled(const float* inL, const float* inR, float* outL, float* outR,
                               int32_t frames) {
    runOversampledBody(inL, inR, outL, outR, frames);
}

#if QUESSA_HAS_AVX_PATH
// The same code for processors with AVX: its three-operand instructions spare the register
// copies that SSE2's two-operand form needs. No FMA: every lane still rounds as before.
__attribute__((target("avx"))) void DeessCore::runOversampledAvx(const float* inL, const float* inR,
                                                                 float* outL, float* outR,
                                                                 int32_t frames) {
    runOversampledBody(inL, inR, outL, outR, frames);
}
#endif

void DeessCore::processFrame(float x0, float x1, float& o0, float& o1) {
    Lanes v = loadLanes();
    const float x[2] = {x0, x1};
    detectorStep(v, x, 0);
    cutStep(v, 0, o0, o1);
    storeLanes(v);
    advanceLookahead(1);
}

bool DeessCore::isSettled() const {
    const float t = std::log(frequency_);
    if (!(logFrequency_ == t || unchangedByStep(logFrequency_, t, frequencyCoeff_))) {
        return false;
    }
    if (outputGainTarget_ != dbToGain(output_)) {
        return false;
    }
    if (!unchangedByStep(outputGain_, outputGainTarget_, outputCoeff_)) {
        return false;
    }
    const MixTargets targets = mixTargets();
    return unchangedByStep(mixShelf_, targets.shelf, mixCoeff_) &&
           unchangedByStep(mixOutput_, targets.output, mixCoeff_) &&
           unchangedByStep(mixDelta_, targets.delta, mixCoeff_) &&
           unchangedByStep(mixDetector_, targets.detector, mixCoeff_);
}

void DeessCore::skipFrames(int64_t n) {
    // Unsigned arithmetic wraps without overflow; masking keeps the phase modulo 8 and 16.
    const uint64_t frames = static_cast<uint64_t>(n);
    const uint64_t processed = static_cast<uint64_t>(oversampleFactor_) * frames;
    gainCountdown_ = static_cast<int32_t>((static_cast<uint64_t>(gainCountdown_) - processed) & 7u);
    coefficientCountdown_ =
        static_cast<int32_t>((static_cast<uint64_t>(coefficientCountdown_) - frames) & 15u);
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
