// The tests' window into a Quessa object's frame state: the DSP core, the power crossfade,
// the meters and the silence sleep, which the plug-in keeps private. A view made from a
// const object only reads (the host tests look at the object inside the library that way).
#pragma once

#include "deesser/Quessa.h"
#include "dsp/DeessCoreTestView.h"

#include <atomic>
#include <cstdint>

namespace quessa {

class QuessaTestView {
public:
    explicit QuessaTestView(Quessa& q) : q(q) {}
    explicit QuessaTestView(const Quessa& q) : q(const_cast<Quessa&>(q)) {}

    DeessCore& core() const { return q.core; }
    DeessCoreTestView coreView() const { return DeessCoreTestView(q.core); }
    auto& dryLine() const { return q.dryLine; }
    double currentRate() const { return q.currentRate.load(std::memory_order_relaxed); }
    float& powerMix() const { return q.powerMix; }
    float& powerStep() const { return q.powerStep; }
    bool& reportPending() const { return q.reportPending; }
    auto& scratchOut() const { return q.scratchOut; }
    float& gainReductionMeter() const { return q.gainReductionMeter; }
    float& detectorMeter() const { return q.detectorMeter; }
    float& sentGainReduction() const { return q.sentGainReduction; }
    float& sentDetector() const { return q.sentDetector; }
    int32_t& meterInterval() const { return q.meterInterval; }
    int32_t& meterCountdown() const { return q.meterCountdown; }
    auto& sleepSnapshot() const { return q.sleepSnapshot; }
    int64_t& quietSamples() const { return q.quietSamples; }
    int64_t& skippedSamples() const { return q.skippedSamples; }
    int32_t& hangover() const { return q.hangover; }
    bool& asleep() const { return q.asleep; }
    ParameterSnapshot& blockSnapshot() const { return q.blockSnapshot; }

private:
    Quessa& q;
};

} // namespace quessa
