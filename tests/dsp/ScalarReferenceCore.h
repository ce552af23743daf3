#pragma once

#include <cstdint>

#include "dsp/DeessCore.h"
#include "dsp/HalfBandFilter.h"
#include "dsp/Svf.h"

namespace quessa::test {

// The de-essing core written the plain way, one channel and one filter at a time, from its
// formulas: HalfBandFilter's interpolate and decimate, SvfState::tick, bellDelta and
// shelfDelta, a delay line per path, the gain computer, the smoothers and the update cadences.
// It shares no code with DeessCore but the component types, so the vectorised path of
// DeessCore::process can be held against it sample for sample through the core's public face.
class ScalarReferenceCore {
public:
    void prepare(double sampleRate, bool oversample);
    void applyParams(const DeessParams& p);
    void reset();
    void process(const float* inL, const float* inR, float* outL, float* outR, int32_t frames);

    float envelope(int c) const { return envelope_[c & 1]; }
    float gain() const { return gain_; }
    float logBandFrequency() const { return logFrequency_; }
    float outputGain() const { return outputGain_; }
    DeessCore::MixWeights mixWeights() const {
        return {mixOutput_, mixDelta_, mixDetector_, mixShelf_};
    }
    float takeGainReductionPeak() {
        const float p = gainReductionPeak_;
        gainReductionPeak_ = 0.0f;
        return p;
    }

private:
    // y[n] = x[n - delay] for a delay below kSize.
    struct Delay {
        static constexpr int32_t kSize = 64;
        float line[kSize] = {};
        int32_t pos = 0;
        float push(float x, int32_t delay) {
            line[pos] = x;
            const float y = line[(pos - delay + kSize) % kSize];
            pos = (pos + 1) % kSize;
            return y;
        }
    };

    void derive();
    void updateCoefficients();
    void tune(float logFrequency);
    void updateGain();
    void frame(float x0, float x1, float& o0, float& o1);

    // Parameters as clamped.
    DeessParams p_;
    // Rates and the coefficients of the smoothers.
    float sampleRate_ = 44100.0f;
    float processRate_ = 88200.0f;
    int32_t factor_ = 2;
    int32_t lookahead_ = 18;
    float attackCoeff_ = 0.0f;
    float releaseCoeff_ = 0.0f;
    float mixCoeff_ = 0.0f;
    float frequencyCoeff_ = 0.0f;
    float outputCoeff_ = 0.0f;
    float kneeStart_ = 0.0f;
    // Filters' tunings.
    SvfCoeffs detectorCoeffs_;
    SvfCoeffs bellCoeffs_;
    SvfCoeffs shelfCoeffs_;
    float cutG_ = 0.0f;
    // Gain computer, smoothers and cadences.
    float envelope_[2] = {};
    float gain_ = 1.0f;
    float gainTarget_ = 1.0f;
    float gainStep_ = 0.0f;
    int32_t gainCountdown_ = 0;
    int32_t coefficientCountdown_ = 0;
    float logFrequency_ = 0.0f;
    float outputGain_ = 1.0f;
    float outputGainTarget_ = 1.0f;
    float mixOutput_ = 1.0f;
    float mixDelta_ = 0.0f;
    float mixDetector_ = 0.0f;
    float mixShelf_ = 0.0f;
    float detectorPeak_ = 0.0f;
    float gainReductionPeak_ = 0.0f;
    // Per channel: the half-band pair, the three filters and the look-ahead delays.
    HalfBandFilter upsampler_[2];
    HalfBandFilter downsampler_[2];
    SvfState detectorState_[2];
    SvfState bellState_[2];
    SvfState shelfState_[2];
    Delay dryDelay_[2];
    Delay detectorDelay_[2];
};

} // namespace quessa::test
