#include "dsp/DeessCore.h"

#include <algorithm>
#include <cmath>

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
    for (int c = 0; c < 2; ++c) {
        upsampler_[c].design();
        downsampler_[c].design();
    }
    attackCoeff_ = 1.0f - std::exp(-1.0f / (processRate_ * 0.0005f));
    mixCoeff_ = 1.0f - std::exp(-1.0f / (processRate_ * 0.008f));
    frequencyCoeff_ = 1.0f - std::exp(-16.0f / (sampleRate_ * 0.02f));
    outputCoeff_ = 1.0f - std::exp(-1.0f / (processRate_ * 0.02f));
    deriveParams();
    reset();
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
    for (int c = 0; c < 2; ++c) {
        upsampler_[c].clear();
        downsampler_[c].clear();
        detectorState_[c].clear();
        bellState_[c].clear();
        shelfState_[c].clear();
        dryDelay_[c] = DelayRing{};
        detectorDelay_[c] = DelayRing{};
        envelope_[c] = 0.0f;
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
    mixOutput_ = listen_ == 0 ? 1.0f : 0.0f;
    mixDelta_ = listen_ == 1 ? 1.0f : 0.0f;
    mixDetector_ = listen_ == 2 ? 1.0f : 0.0f;
    mixShelf_ = shape_ == 1 ? 1.0f : 0.0f;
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
    setCoefficients(s);
}

// Tunes the three filters for the band frequency exp(logFrequency) and the current gain
// target; the filter states carry on.
void DeessCore::setCoefficients(float logFrequency) {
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
    if (m > kneeStart_) { // also keeps log10 away from silence
        const float gr = softKneeReduction(20.0f * std::log10(m) - threshold_, range_);
        gainReductionPeak_ = std::max(gainReductionPeak_, gr);
        a = std::pow(10.0f, gr * -0.025f);
    }
    gainTarget_ = a;
    retuneShelf();
    gainStep_ = (a - gain_) * 0.125f;
    gainCountdown_ = kGainInterval - 1;
}

void DeessCore::process(const float* inL, const float* inR, float* outL, float* outR,
                        int32_t frames) {
    if (frames < 1) {
        return;
    }
    int32_t i = 0;
    while (i < frames) {
        if (coefficientCountdown_ == 0) {
            updateCoefficients();
            coefficientCountdown_ = kCoefficientInterval;
        }
        const int32_t run = std::min(coefficientCountdown_, frames - i);
        for (int32_t j = i; j < i + run; ++j) {
            // Both inputs are read before either output is written: the buffers may alias.
            const float x0 = inL[j];
            const float x1 = inR[j];
            float o0;
            float o1;
            if (oversampleFactor_ == 2) {
                float l0, l1, r0, r1;
                upsampler_[0].interpolate(x0, l0, l1);
                upsampler_[1].interpolate(x1, r0, r1);
                float pl0, pr0, pl1, pr1;
                processFrame(l0, r0, pl0, pr0);
                processFrame(l1, r1, pl1, pr1);
                o0 = downsampler_[0].decimate(pl0, pl1);
                o1 = downsampler_[1].decimate(pr0, pr1);
            } else {
                processFrame(x0, x1, o0, o1);
            }
            outL[j] = o0;
            outR[j] = o1;
        }
        coefficientCountdown_ -= run;
        i += run;
    }
}

void DeessCore::processFrame(float x0, float x1, float& o0, float& o1) {
    const float x[2] = {x0, x1};
    float d[2];
    // Detector band-pass (unity at its centre) and peak envelope, channel 0 then 1.
    for (int c = 0; c < 2; ++c) {
        d[c] = 0.5f * detectorState_[c].tick(x[c], detectorCoeffs_).band;
        const float a = std::fabs(d[c]);
        const float coeff = a > envelope_[c] ? attackCoeff_ : releaseCoeff_;
        envelope_[c] = envelope_[c] + coeff * (a - envelope_[c]);
    }
    if (gainCountdown_ != 0) {
        --gainCountdown_;
    } else {
        updateGain();
    }
    gain_ = gain_ + gainStep_;
    const float u = gain_;
    outputGain_ = outputGain_ + outputCoeff_ * (outputGainTarget_ - outputGain_);
    mixOutput_ = mixOutput_ + mixCoeff_ * ((listen_ == 0 ? 1.0f : 0.0f) - mixOutput_);
    mixDelta_ = mixDelta_ + mixCoeff_ * ((listen_ == 1 ? 1.0f : 0.0f) - mixDelta_);
    mixDetector_ = mixDetector_ + mixCoeff_ * ((listen_ == 2 ? 1.0f : 0.0f) - mixDetector_);
    mixShelf_ = mixShelf_ + mixCoeff_ * ((shape_ == 1 ? 1.0f : 0.0f) - mixShelf_);
    float o[2];
    for (int c = 0; c < 2; ++c) {
        const float e = dryDelay_[c].push(x[c], lookahead_);
        const float dd = detectorDelay_[c].push(d[c], lookahead_);
        const float bd = bellDelta(bellState_[c], bellCoeffs_, e, u);
        const float sd = shelfDelta(shelfState_[c], shelfCoeffs_, e, u);
        const float delta = bd + mixShelf_ * (sd - bd);
        o[c] = mixDetector_ * dd + mixOutput_ * outputGain_ * (e - delta) + mixDelta_ * delta;
    }
    o0 = o[0];
    o1 = o[1];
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
    return unchangedByStep(mixShelf_, shape_ == 1 ? 1.0f : 0.0f, mixCoeff_) &&
           unchangedByStep(mixOutput_, listen_ == 0 ? 1.0f : 0.0f, mixCoeff_) &&
           unchangedByStep(mixDelta_, listen_ == 1 ? 1.0f : 0.0f, mixCoeff_) &&
           unchangedByStep(mixDetector_, listen_ == 2 ? 1.0f : 0.0f, mixCoeff_);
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
