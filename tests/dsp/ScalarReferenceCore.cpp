/*
 * Runs a stereo de-esser one sample at a time: a band-pass detector feeds an envelope per channel,
 * the louder envelope sets one gain for both channels, and that gain drives a bell or shelf cut of
 * the delayed input. prepare must come before process, since only it designs the half-band filters
 * and sets the smoothing coefficients. Work runs at three paces: filters and smoothers on each
 * processing frame, the gain target every 8 of those, the frequency glide every 16 host frames.
 * The countdowns carry over between process calls, so block size does not shift them.
 */
#include "ScalarReferenceCore.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace quessa::test {
namespace {

constexpr float kPi = 3.1415927f;

// A one-pole smoother's coefficient for `steps` steps per `time` seconds at `rate`.
float smoothing(float steps, float rate, float time) {
    // Covers about 63% of the distance in `time` seconds. 16 steps at 44100 Hz over 0.02 s give 1
    // - exp(-16 / 882), about 0.018.
    return 1.0f - std::exp(-steps / (rate * time));
}

float decibelsToGain(float db) {
    return std::pow(10.0f, db * 0.05f);
}

} // namespace

void ScalarReferenceCore::prepare(double sampleRate, bool oversample) {
    // The comparison is also false for NaN, which therefore falls back to 44100.
    sampleRate_ = sampleRate > 1000.0 ? static_cast<float>(sampleRate) : 44100.0f;
    factor_ = oversample ? 2 : 1;
    processRate_ = sampleRate_ * static_cast<float>(factor_);
    // Counted in processing frames: 9 host frames either way, so 18 when oversampling.
    lookahead_ = 9 * factor_;
    attackCoeff_ = smoothing(1.0f, processRate_, 0.0005f);
    mixCoeff_ = smoothing(1.0f, processRate_, 0.008f);
    frequencyCoeff_ = smoothing(16.0f, sampleRate_, 0.02f);
    outputCoeff_ = smoothing(1.0f, processRate_, 0.02f);
    for (int c = 0; c < 2; ++c) {
        upsampler_[c].design();
        downsampler_[c].design();
    }
    // Comes before reset, which reads the clamped parameters.
    derive();
    reset();
}

void ScalarReferenceCore::applyParams(const DeessParams& p) {
    p_ = p;
    derive();
}

// Clamps the parameters (a NaN falls to the lower bound) and derives the release and knee.
void ScalarReferenceCore::derive() {
    // The constant has to be the first argument of std::max: a comparison with NaN is false, and
    // the first argument is then returned.
    p_.frequency = std::min(0.45f * sampleRate_, std::max(1000.0f, p_.frequency));
    p_.range = std::min(24.0f, std::max(0.0f, p_.range));
    p_.width = std::min(12.0f, std::max(0.3f, p_.width));
    releaseCoeff_ = 1.0f - std::exp(-1.0f / (processRate_ * std::max(1.0f, p_.release) * 0.001f));
    kneeStart_ = decibelsToGain(p_.threshold - 3.0f);
}

void ScalarReferenceCore::reset() {
    for (int c = 0; c < 2; ++c) {
        upsampler_[c].clear();
        downsampler_[c].clear();
        detectorState_[c].clear();
        bellState_[c].clear();
        shelfState_[c].clear();
        dryDelay_[c] = Delay{};
        detectorDelay_[c] = Delay{};
        envelope_[c] = 0.0f;
    }
    gain_ = 1.0f;
    gainTarget_ = 1.0f;
    gainStep_ = 0.0f;
    // Zero makes the very next frame compute a gain target, and likewise the coefficients below.
    gainCountdown_ = 0;
    coefficientCountdown_ = 0;
    logFrequency_ = std::log(p_.frequency);
    outputGainTarget_ = decibelsToGain(p_.output);
    outputGain_ = outputGainTarget_;
    // Needs gainTarget_ already back at 1, because the shelf's tuning scales with its square root.
    tune(logFrequency_);
    mixOutput_ = p_.listen == 0 ? 1.0f : 0.0f;
    mixDelta_ = p_.listen == 1 ? 1.0f : 0.0f;
    mixDetector_ = p_.listen == 2 ? 1.0f : 0.0f;
    mixShelf_ = p_.shape == 1 ? 1.0f : 0.0f;
    detectorPeak_ = 0.0f;
    gainReductionPeak_ = 0.0f;
}

// Every 16 host frames: one glide step of ln(frequency), snapped within 1e-5, the output gain's
// target, and the filters tuned for where the glide is.
void ScalarReferenceCore::updateCoefficients() {
    const float target = std::log(p_.frequency);
    // Gliding in the logarithm moves by equal ratios. From 5000 towards 10000 Hz with a
    // coefficient of 0.018, the first step reaches about 5063 Hz.
    float s = logFrequency_ + frequencyCoeff_ * (target - logFrequency_);
    if (std::fabs(target - s) < 0.00001f) {
        s = target;
    }
    logFrequency_ = s;
    outputGainTarget_ = decibelsToGain(p_.output);
    tune(s);
}

void ScalarReferenceCore::tune(float logFrequency) {
    const float f = std::exp(logFrequency);
    // cutOffset counts twelfths of an octave, so 12 doubles f. The cap is applied again because
    // the offset can push past it, towards the tangent's pole.
    const float fc = std::min(0.45f * sampleRate_, f * std::exp2(p_.cutOffset * 0.083333336f));
    cutG_ = std::tan(kPi * fc / processRate_);
    detectorCoeffs_.setTuning(std::tan(kPi * f / processRate_), 0.5f);
    bellCoeffs_.setTuning(cutG_, 1.0f / p_.width);
    shelfCoeffs_.setTuning(cutG_ * std::sqrt(gainTarget_), kSqrt2);
}

// Every 8 processing frames: the louder envelope through the soft-knee curve, the new gain
// target (the shelf retuned for it) and the ramp's step to reach it in 8 frames.
void ScalarReferenceCore::updateGain() {
    const float m = std::max(envelope_[0], envelope_[1]);
    detectorPeak_ = std::max(detectorPeak_, m);
    float a = 1.0f;
    if (m > kneeStart_) {
        const float level = 6.0205999f * log2Normal(m);
        const float gr = softKneeReduction(level - p_.threshold, p_.range);
        gainReductionPeak_ = std::max(gainReductionPeak_, gr);
        // The factor is half of log2(10) / 20, because the filters cut by the square of the gain:
        // gr = 6 dB gives a of about 0.708, and 0.708 squared is about -6 dB.
        a = exp2Bounded(gr * -0.08304820f);
    }
    if (a != gainTarget_) {
        gainTarget_ = a;
        shelfCoeffs_.setTuning(cutG_ * std::sqrt(a), kSqrt2);
    }
    gainStep_ = (a - gain_) * 0.125f;
    // The current frame adds the first step and the next 7 add the rest. From 1 to 0.6 the step is
    // -0.05.
    gainCountdown_ = 7;
}

void ScalarReferenceCore::process(const float* inL, const float* inR, float* outL, float* outR,
                                  int32_t frames) {
    for (int32_t j = 0; j < frames; ++j) {
        if (coefficientCountdown_ == 0) {
            updateCoefficients();
            coefficientCountdown_ = 16;
        }
        --coefficientCountdown_;
        // Both inputs are read before either output is written, so processing in place works.
        const float x0 = inL[j];
        const float x1 = inR[j];
        float o0;
        float o1;
        if (factor_ == 2) {
            float l0, l1, r0, r1;
            upsampler_[0].interpolate(x0, l0, l1);
            upsampler_[1].interpolate(x1, r0, r1);
            float pl0, pr0, pl1, pr1;
            frame(l0, r0, pl0, pr0);
            frame(l1, r1, pl1, pr1);
            o0 = downsampler_[0].decimate(pl0, pl1);
            o1 = downsampler_[1].decimate(pr0, pr1);
        } else {
            frame(x0, x1, o0, o1);
        }
        outL[j] = o0;
        outR[j] = o1;
    }
}

// One processing frame: detector, envelopes, gain computer and ramp, smoothers, and per
// channel the cut of the delayed input and the output mix.
void ScalarReferenceCore::frame(float x0, float x1, float& o0, float& o1) {
    const float x[2] = {x0, x1};
    float d[2];
    // Both envelopes must be up to date before updateGain compares them, hence a separate loop
    // from the cut.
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
    mixOutput_ = mixOutput_ + mixCoeff_ * ((p_.listen == 0 ? 1.0f : 0.0f) - mixOutput_);
    mixDelta_ = mixDelta_ + mixCoeff_ * ((p_.listen == 1 ? 1.0f : 0.0f) - mixDelta_);
    mixDetector_ = mixDetector_ + mixCoeff_ * ((p_.listen == 2 ? 1.0f : 0.0f) - mixDetector_);
    mixShelf_ = mixShelf_ + mixCoeff_ * ((p_.shape == 1 ? 1.0f : 0.0f) - mixShelf_);
    float o[2];
    for (int c = 0; c < 2; ++c) {
        // The gain follows the undelayed detector while the cut works on older input, so the ramp
        // can begin before the peak arrives.
        const float e = dryDelay_[c].push(x[c], lookahead_);
        const float dd = detectorDelay_[c].push(d[c], lookahead_);
        // Both filters run whatever the shape, so their states are current when mixShelf_ fades
        // from one to the other.
        const float bd = bellDelta(bellState_[c], bellCoeffs_, e, u);
        const float sd = shelfDelta(shelfState_[c], shelfCoeffs_, e, u);
        const float delta = bd + mixShelf_ * (sd - bd);
        // delta is the part removed; the output gain applies only to the processed signal, not to
        // the two listen paths.
        o[c] = mixDetector_ * dd + mixOutput_ * outputGain_ * (e - delta) + mixDelta_ * delta;
    }
    o0 = o[0];
    o1 = o[1];
}

} // namespace quessa::test
