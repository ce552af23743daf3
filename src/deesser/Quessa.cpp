// Quessa: identity, parameter set, factory programs, the parameter snapshot, prepare and
// reset.
#include "deesser/Quessa.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace quessa {

namespace {

// Every continuous parameter names all eight fields, so the table below reads like the
// parameter list.
constexpr auto continuous = &qvx::makeContinuousParameter;

qvx::Parameter boolean(const char* id, const char* name, float defaultValue) {
    qvx::Parameter p;
    p.kind = qvx::ParamKind::Boolean;
    p.id = id;
    p.name = name;
    p.minValue = 0.0f;
    p.maxValue = 1.0f;
    p.defaultValue = defaultValue;
    return p;
}

// The CLAP edition's feature words: an effect for stereo signals that de-esses.
constexpr const char* kClapFeatures[] = {"audio-effect", "stereo", "de-esser", nullptr};

qvx::Parameter withRole(qvx::Parameter p, qvx::ParamRole role) {
    p.role = role;
    return p;
}

struct FactoryProgram {
    const char* name;
    float frequency;
    float threshold;
    float range;
    float shape;
    float release;
};

// The programs differ only in these five values; all have output 0, listen "Output",
// width 1, cut offset 0, power on and the meters at rest.
constexpr FactoryProgram kPrograms[] = {
    {"Default", 5000.0f, -24.0f, 12.0f, 1.0f, 55.0f},
    {"Vocal Ess", 6500.0f, -30.0f, 8.0f, 0.0f, 60.0f},
    {"Tight Hats", 8500.0f, -24.0f, 6.0f, 0.0f, 45.0f},
    {"Crash & Ride", 9500.0f, -25.0f, 6.0f, 1.0f, 80.0f},
    {"Harsh Overheads", 5800.0f, -24.0f, 4.0f, 0.0f, 55.0f},
    {"Drum Bus Air", 10000.0f, -24.0f, 3.0f, 1.0f, 55.0f},
    {"Mix Bus", 6000.0f, -28.0f, 2.0f, 1.0f, 100.0f},
};

} // namespace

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

Quessa::Quessa() {
    effectName = "Quessa";
    vendorName = "Orvenna";
    uniqueId = qvx::fourCharCode('Z', 'q', '4', 'e');
    version = 1202;
    // Stable: hosts keep it in their projects.
    clapId = "com.orvenna.quessa";
    clapFeatures = kClapFeatures;
    numInputs = 2;
    numOutputs = 2;
    initialDelay = kLatencyFrames;
    tailSize = kLatencyFrames;

    addParameter(continuous("output", "Output", "dB", -12.0f, 12.0f, 0.0f, false, 1));
    addParameter(continuous("frequency", "Frequency", "Hz", 3000.0f, 14000.0f, 5000.0f, true, 0));
    addParameter(continuous("threshold", "Threshold", "dB", -60.0f, 0.0f, -24.0f, false, 1));
    addParameter(continuous("range", "Range", "dB", 0.0f, 12.0f, 12.0f, false, 1));
    addParameter(qvx::makeChoiceParameter("shape", "Shape", {"Bell", "Shelf"}, 1));
    addParameter(qvx::makeChoiceParameter("listen", "Listen", {"Output", "Delta", "Detector"}, 0));
    addParameter(continuous("release", "Release", "ms", 10.0f, 250.0f, 55.0f, true, 0));
    addParameter(continuous("width", "Width", "Q", 0.7f, 6.0f, 1.0f, true, 2));
    addParameter(continuous("cutoffset", "Cut Offset", "st", -12.0f, 12.0f, 0.0f, false, 1));
    addParameter(withRole(boolean("power", "Power", 1.0f), qvx::ParamRole::Bypass));
    addParameter(withRole(continuous("gainred", "Gain Red.", "dB", 0.0f, 12.0f, 0.0f, false, 1),
                          qvx::ParamRole::Meter));
    addParameter(withRole(continuous("detector", "Detector", "dB", -60.0f, 0.0f, -60.0f, false, 1),
                          qvx::ParamRole::Meter));

    for (const FactoryProgram& p : kPrograms) {
        //                  output frequency    threshold    range    shape    listen
        addProgram(p.name, {0.0f, p.frequency, p.threshold, p.range, p.shape, 0.0f,
                            // release width cutoffset power gainred detector
                            p.release, 1.0f, 0.0f, 1.0f, 0.0f, -60.0f});
    }
}

ParameterSnapshot Quessa::readParameters() const {
    ParameterSnapshot s;
    for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
        s.normalized[i] = getParameterNormalized(i);
    }
    const auto plain = [&](int32_t i) { return parameters[i].toPlain(s.normalized[i]); };
    s.params.frequency = plain(kFrequency);
    s.params.threshold = plain(kThreshold);
    s.params.range = plain(kRange);
    s.params.shape = choiceIndex(s.normalized[kShape], 2) >= 1 ? 1 : 0;
    s.params.listen = choiceIndex(s.normalized[kListen], 3);
    s.params.release = plain(kRelease);
    s.params.width = plain(kWidth);
    s.params.cutOffset = plain(kCutOffset);
    s.params.output = plain(kOutput);
    const qvx::Parameter& power = parameters[kPower];
    const int32_t powerChoices =
        power.kind == qvx::ParamKind::Choice ? static_cast<int32_t>(power.choices.size()) : 2;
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
