#include "ScalarReferenceCore.h"

#include <algorithm>
#include <cmath>

namespace quessa::test {

void ScalarReferenceCore::prepareReference(double sampleRate, bool oversample) {
    prepare(sampleRate, oversample);
    for (int c = 0; c < 2; ++c) {
        upsampler_[c].design();
        downsampler_[c].design();
    }
    clearReferenceStates();
}

void ScalarReferenceCore::resetReference() {
    reset();
    clearReferenceStates();
}

void ScalarReferenceCore::clearReferenceStates() {
    for (int c = 0; c < 2; ++c) {
        upsampler_[c].clear();
        downsampler_[c].clear();
        detectorState_[c].clear();
        bellState_[c].clear();
        shelfState_[c].clear();
        dryDelay_[c] = DelayRing{};
        detectorDelay_[c] = DelayRing{};
    }
}

void ScalarReferenceCore::referenceProcess(const float* inL, const float* inR, float* outL,
                                           float* outR, int32_t frames) {
    int32_t i = 0;
    while (i < frames) {
        if (coefficientCountdown_ == 0) {
            updateCoefficients();
            coefficientCountdown_ = 16;
        }
        const int32_t run = std::min(coefficientCountdown_, frames - i);
        for (int32_t j = i; j < i + run; ++j) {
            const float x0 = inL[j];
            const float x1 = inR[j];
            float o0;
            float o1;
            if (oversampleFactor_ == 2) {
                float l0, l1, r0, r1;
                upsampler_[0].interpolate(x0, l0, l1);
                upsampler_[1].interpolate(x1, r0, r1);
                float pl0, pr0, pl1, pr1;
                referenceFrame(l0, r0, pl0, pr0);
                referenceFrame(l1, r1, pl1, pr1);
                o0 = downsampler_[0].decimate(pl0, pl1);
                o1 = downsampler_[1].decimate(pr0, pr1);
            } else {
                referenceFrame(x0, x1, o0, o1);
            }
            outL[j] = o0;
            outR[j] = o1;
        }
        coefficientCountdown_ -= run;
        i += run;
    }
}

void ScalarReferenceCore::referenceFrame(float x0, float x1, float& o0, float& o1) {
    const float x[2] = {x0, x1};
    float d[2];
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

} // namespace quessa::test
