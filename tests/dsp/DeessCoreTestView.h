// The tests' window into a DeessCore's control state and its one-frame entry, which the core
// keeps to itself. A view made from a const core only reads.
#pragma once

#include "dsp/DeessCore.h"
#include "dsp/Svf.h"

#include <cstdint>

namespace quessa {

class DeessCoreTestView {
public:
    explicit DeessCoreTestView(DeessCore& c) : c(c) {}
    explicit DeessCoreTestView(const DeessCore& c) : c(const_cast<DeessCore&>(c)) {}

    // The parameter snapshot as stored, after clamping.
    DeessParams params() const {
        DeessParams p;
        p.frequency = c.frequency_;
        p.threshold = c.threshold_;
        p.range = c.range_;
        p.shape = c.shape_;
        p.listen = c.listen_;
        p.release = c.release_;
        p.width = c.width_;
        p.cutOffset = c.cutOffset_;
        p.output = c.output_;
        return p;
    }
    float sampleRate() const { return c.sampleRate_; }
    float processRate() const { return c.processRate_; }
    int32_t lookahead() const { return c.lookahead_; }
    float attackCoeff() const { return c.attackCoeff_; }
    float mixCoeff() const { return c.mixCoeff_; }
    float frequencyCoeff() const { return c.frequencyCoeff_; }
    float outputCoeff() const { return c.outputCoeff_; }
    float kneeStart() const { return c.kneeStart_; }
    float cutG() const { return c.cutG_; }
    int32_t gainCountdown() const { return c.gainCountdown_; }
    int32_t coefficientCountdown() const { return c.coefficientCountdown_; }
    float logFrequency() const { return c.logFrequency_; }
    float mixOutput() const { return c.mixOutput_; }
    float mixDelta() const { return c.mixDelta_; }
    float mixDetector() const { return c.mixDetector_; }
    float mixShelf() const { return c.mixShelf_; }
    float outputGain() const { return c.outputGain_; }
    float outputGainTarget() const { return c.outputGainTarget_; }
    float detectorPeak() const { return c.detectorPeak_; }
    float gainReductionPeak() const { return c.gainReductionPeak_; }
    const SvfCoeffs& detectorCoeffs() const { return c.detectorCoeffs_; }
    const SvfCoeffs& bellCoeffs() const { return c.bellCoeffs_; }
    const SvfCoeffs& shelfCoeffs() const { return c.shelfCoeffs_; }

    // Whether the oversampled path runs the AVX (x86-64) or NEON (armhf) copy; turning it off
    // runs the baseline (SSE2, VFPv3-D16) until the next prepare.
    bool usesExtendedInstructions() const { return c.useExtended_; }
    void allowExtendedInstructions(bool allow) const { c.allowExtendedInstructions(allow); }
    // One stereo frame at the processing rate, and the coefficient update due every 16 host
    // frames, as process runs them.
    void processFrame(float x0, float x1, float& o0, float& o1) const {
        c.processFrame(x0, x1, o0, o1);
    }
    void updateCoefficients() const { c.updateCoefficients(); }

private:
    DeessCore& c;
};

} // namespace quessa
