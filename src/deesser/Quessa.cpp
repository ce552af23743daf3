// Quessa: construction from its description, the parameter snapshot, prepare and reset.
#include "deesser/Quessa.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quessa {

// The rate is shared between the audio thread and the display texts without locks.
static_assert(std::atomic<double>::is_always_lock_free, "the rate must be lock-free");

int32_t choiceIndex(float v, int32_t n) {
    const float x = std::fmaf(v, static_cast<float>(n), 0.0001f);
    if (!(x >= 1.0f)) { // also a NaN
        return 0;
    }
    if (x >= static_cast<float>(n)) {
        return n > 0 ? n - 1 : 0;
    }
    return static_cast<int32_t>(x);
}

Quessa::Quessa() : Quessa(quessaDescription()) {}

Quessa::Quessa(const qvx::PluginDescription& description)
    : qvx::Plugin(description), channels(description.numInputs == 1 ? 1 : 2) {}

ParameterSnapshot Quessa::readParameters() const {
    ParameterSnapshot s;
    for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
        s.normalized[i] = getParameterNormalized(i);
    }
    const auto plain = [&](int32_t i) { return parameter(i).toPlain(s.normalized[i]); };
    s.params.frequency = plain(kFrequency);
    s.params.threshold = plain(kThreshold);
    s.params.range = plain(kRange);
    s.params.shape = choiceIndex(s.normalized[kShape], 2) >= 1 ? 1 : 0;
    s.params.listen = choiceIndex(s.normalized[kListen], 3);
    s.params.release = plain(kRelease);
    s.params.width = plain(kWidth);
    s.params.cutOffset = plain(kCutOffset);
    s.params.output = plain(kOutput);
    const qvx::Parameter& power = parameter(kPower);
    const int32_t powerChoices = power.kind == qvx::ParamKind::Choice ? power.numChoices : 2;
    s.powerTarget = choiceIndex(s.normalized[kPower], powerChoices) != 0 ? 1.0f : 0.0f;
    return s;
}

void Quessa::prepare(double sampleRate, int32_t /*maxBlockSize: the frame works in chunks*/) {
    const double rate = sampleRate > 1000.0 ? sampleRate : 44100.0;
    currentRate.store(rate, std::memory_order_relaxed);
    powerStep = 1.0f / (static_cast<float>(rate) * 0.01f);
    // Bounded before rounding so that no rate can overflow the conversion.
    const long interval = std::lround(std::min(rate * 0.04, 2147483647.0));
    meterInterval = static_cast<int32_t>(std::max(1L, interval));
    core.prepare(rate, true);
    hangover = kMinHangover;
    reset();
}

void Quessa::reset() {
    // The reading the core is reset with is also the next block's, until a cell changes.
    blockSnapshot = readParameters();
    blockSnapshotValid = true;
    const ParameterSnapshot& s = blockSnapshot;
    core.applyParams(s.params);
    core.reset();
    for (auto& line : dryLine) {
        std::fill(std::begin(line), std::end(line), 0.0f);
    }
    powerMix = s.powerTarget;

    meterCountdown = 0;
    gainReductionMeter = 0.0f;
    detectorMeter = -60.0f;
    sentGainReduction = -1000.0f;
    sentDetector = -1000.0f;

    asleep = false;
    quietSamples = 0;
    skippedSamples = 0;

    reportPending = true;
}

} // namespace quessa
