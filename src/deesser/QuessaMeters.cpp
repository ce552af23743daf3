// Quessa: the "Gain Red." and "Detector" meters and the reports to the host. The core's
// peaks are sampled every 40 ms of audio; the readings jump up at once, fall at 40 dB per
// second and are reported whenever they moved noticeably or came to rest. Every reading also
// goes to the meters' picture.
#include "deesser/Quessa.h"

#include <cmath>

namespace quessa {

namespace {

constexpr float kFallPerSecond = 40.0f; // dB
constexpr float kMaxGainReduction = 12.0f;
constexpr float kDetectorFloor = -60.0f;
constexpr float kSilentPeak = 0.000001f; // -120 dB: reads as the floor
constexpr float kGainReductionStep = 0.1f;
constexpr float kDetectorStep = 0.5f;

} // namespace

void Quessa::updateMeters(int32_t frames) {
    meterCountdown -= frames;
    if (meterCountdown > 0) {
        return;
    }
    // After a reset the countdown is 0, so the first update covers the interval plus the
    // block. 64 bits: a huge block must not overflow the subtraction.
    const int64_t elapsed = static_cast<int64_t>(meterInterval) - meterCountdown;
    meterCountdown = meterInterval;

    const float reductionPeak = core.takeGainReductionPeak();
    const float detectorPeak = core.takeDetectorPeak();

    float reduction = 0.0f;
    if (powerMix > 0.5f) {
        reduction = reductionPeak;
        if (reduction > kMaxGainReduction) {
            reduction = kMaxGainReduction;
        }
        if (reduction < 0.0f) {
            reduction = 0.0f;
        }
    }
    float level = kDetectorFloor;
    if (detectorPeak > kSilentPeak) {
        level = 20.0f * std::log10(detectorPeak);
        if (level > 0.0f) {
            level = 0.0f;
        }
        if (level < kDetectorFloor) {
            level = kDetectorFloor;
        }
    }

    const float dt = static_cast<float>(elapsed) /
                     static_cast<float>(currentRate.load(std::memory_order_relaxed));
    const float fall = kFallPerSecond * dt;
    // fmax: a NaN on one side gives the other side.
    gainReductionMeter = std::fmax(reduction, gainReductionMeter - fall);
    detectorMeter = std::fmax(level, detectorMeter - fall);
    // Every reading goes to the picture, whether or not it is reported below.
    recordMeterReading(gainReductionMeter, detectorMeter, dt);

    // The second condition lets a falling reading always end exactly at its rest value.
    if (std::fabs(gainReductionMeter - sentGainReduction) >= kGainReductionStep ||
        (gainReductionMeter == 0.0f && sentGainReduction != 0.0f)) {
        sentGainReduction = gainReductionMeter;
        setParameterNormalized(kGainRed, gainReductionMeter / kMaxGainReduction);
        automateHost(kGainRed);
    }
    if (std::fabs(detectorMeter - sentDetector) >= kDetectorStep ||
        (detectorMeter == kDetectorFloor && sentDetector != kDetectorFloor)) {
        sentDetector = detectorMeter;
        setParameterNormalized(kDetector, (detectorMeter - kDetectorFloor) / -kDetectorFloor);
        automateHost(kDetector);
    }
}

void Quessa::reportPendingParameters() {
    if (!reportPending) {
        return;
    }
    reportPending = false;
    for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
        automateHost(i);
    }
}

} // namespace quessa
