#pragma once

#include <cstdint>

#include "dsp/DeessCore.h"
#include "dsp/HalfBandFilter.h"
#include "dsp/Svf.h"

namespace quessa::test {

// The de-essing core's sample path written the plain way, one channel and one filter at a
// time: HalfBandFilter's interpolate and decimate, SvfState::tick, bellDelta and shelfDelta,
// a DelayRing per path. It shares the core's control state (parameters, coefficients,
// envelopes, gain computer, smoothers, cadences) by deriving from it, so the vectorised path
// of DeessCore::process can be held against it sample for sample.
class ScalarReferenceCore : public DeessCore {
public:
    // DeessCore::prepare plus the reference's own filter designs and cleared states.
    void prepareReference(double sampleRate, bool oversample);
    // DeessCore::reset plus cleared reference states.
    void resetReference();
    void referenceProcess(const float* inL, const float* inR, float* outL, float* outR,
                          int32_t frames);
    void referenceFrame(float x0, float x1, float& o0, float& o1);

private:
    void clearReferenceStates();

    HalfBandFilter upsampler_[2];
    HalfBandFilter downsampler_[2];
    SvfState detectorState_[2];
    SvfState bellState_[2];
    SvfState shelfState_[2];
    DelayRing dryDelay_[2];
    DelayRing detectorDelay_[2];
};

} // namespace quessa::test
