// Quessa, the de-esser plug-in: its identity, twelve parameters and seven factory
// programs, display texts and their reading, the block frame around the DSP core (128-frame
// chunks and the time-aligned power crossfade), the two meters with their host reports, and
// the silence sleep that skips the core on long digital silence.
#pragma once

#include "dsp/DeessCore.h"
#include "framework/Plugin.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quessa {

// Parameter indices, in registration order.
enum ParamIndex : int32_t {
    kOutput = 0,
    kFrequency = 1,
    kThreshold = 2,
    kRange = 3,
    kShape = 4,
    kListen = 5,
    kRelease = 6,
    kWidth = 7,
    kCutOffset = 8,
    kPower = 9,
    kGainRed = 10,
    kDetector = 11,
    kNumParameters = 12,
};

// Parameters 0 to 9 shape the sound; 10 and 11 are the meters the plug-in writes itself.
constexpr int32_t kNumAudibleParameters = 10;
constexpr int32_t kChunkFrames = 128;
constexpr int32_t kLatencyFrames = DeessCore::kLatency;
// The smallest number of frames a quiet run must last before the plug-in sleeps.
constexpr int32_t kMinHangover = 8192;

// Reads a Choice or Boolean parameter from its normalized value v with n choices:
// truncate(v * n + 0.0001), limited to 0..n-1. Display and processing both use it, so
// what is shown is always what is processed. A NaN reads as 0.
int32_t choiceIndex(float v, int32_t n);

// The parameters as one block sees them, read once from the value cells at its start. The
// core, the power target, the wake comparison and the sleep snapshot all use this one
// reading, so the plug-in never sleeps on a value that its core has not been given.
struct ParameterSnapshot {
    float normalized[kNumAudibleParameters] = {}; // the cells of parameters 0 to 9
    DeessParams params;                           // the core's plain-unit record
    float powerTarget = 1.0f;                     // 1 processed, 0 dry
};

// Quessa's description (src/deesser/QuessaDescription.cpp): identity, parameters in
// ParamIndex order, factory programs, the identifiers of each edition.
const qvx::PluginDescription& quessaDescription();
// Quessa Mono's: the same parameters and programs for one channel, with identifiers of its own.
const qvx::PluginDescription& quessaMonoDescription();
// A new Quessa (Quessa Mono), or null without the memory for it.
qvx::Plugin* createQuessa();
qvx::Plugin* createQuessaMono();

class Quessa : public qvx::Plugin {
public:
    // Quessa for its stereo description; Quessa Mono for its mono one (one channel each way).
    Quessa();
    explicit Quessa(const qvx::PluginDescription& description);

    // The parameters as the processing reads them from the value cells now.
    ParameterSnapshot readParameters() const;

    // ---- The object's state as it stands, read only (diagnostics, tests) ----------------
    // The DSP core.
    const DeessCore& dspCore() const { return core; }
    // The rate of the last prepare after the fallback for unusable rates (44100 Hz).
    double preparedRate() const { return currentRate.load(std::memory_order_relaxed); }
    // Where the power switch's crossfade stands: 0 dry .. 1 processed.
    float powerCrossfade() const { return powerMix; }
    // The meters' readings in dB, as last updated (the parameters hold what was reported):
    // gain reduction 0 .. 12, detector level -60 .. 0.
    float gainReductionReading() const { return gainReductionMeter; }
    float detectorReading() const { return detectorMeter; }
    // Frames between meter updates: 40 ms at the prepared rate.
    int32_t meterUpdateInterval() const { return meterInterval; }
    // The silence sleep: whether the plug-in sleeps (skips silent blocks), the frames skipped
    // in this sleep so far, the frames of the current quiet run, and how long a quiet run
    // must last before it sleeps (the release tail plus the latency, at least kMinHangover).
    bool isAsleep() const { return asleep; }
    int64_t skippedFrames() const { return skippedSamples; }
    int64_t quietFrames() const { return quietSamples; }
    int32_t sleepHangover() const { return hangover; }

protected:
    void prepare(double sampleRate, int32_t maxBlockSize) override;
    void reset() override;
    // Real-time safe: no allocation, lock, system call or exception.
    void process(qvx::ProcessBlock& block) override;
    bool formatParameterValue(int32_t index, float plainValue, char* text,
                              size_t capacity) override;
    // Reads the display texts back (QuessaReading.cpp); no allocation.
    qvx::TextReading readParameterText(int32_t index, const char* text,
                                       float& plain) const override;

private:
    // The block's reading: readParameters(), handed to the core with applyParams. When every
    // cell holds the bits it held for the last block, that block's reading is reused, as
    // mapping the same cells again would give the same snapshot.
    const ParameterSnapshot& readBlockParameters();
    // Samples the core's peaks every meterInterval frames into the meter parameters.
    void updateMeters(int32_t frames);
    // Reports parameters 0 to 9 to the host once after a reset.
    void reportPendingParameters();

    // ---- Members, in this order ----
    DeessCore core;
    // The dry signal per channel, read kLatencyFrames frames after it arrived: the last
    // kLatencyFrames inputs (oldest first) followed by the chunk being processed, which the
    // core reads from there.
    float dryLine[2][kLatencyFrames + kChunkFrames] = {};
    // Rate of the last prepare, after the fallback. Written by prepare, which a host that
    // processes without switching the plug-in on reaches on its audio thread, and read for
    // display texts on any thread: an atomic, read and written whole without ordering.
    std::atomic<double> currentRate{44100.0};
    float powerMix = 1.0f;    // 0 dry .. 1 processed
    float powerStep = 0.002f; // change of powerMix per frame: 10 ms for a full switch
    bool reportPending = false;
    float scratchOut[2][kChunkFrames] = {};
    // Meters.
    float gainReductionMeter = 0.0f; // dB, 0 = none
    float detectorMeter = -60.0f;    // dB, -60 = silence
    float sentGainReduction = -1000.0f;
    float sentDetector = -1000.0f; // -1000: nothing sent since the reset
    int32_t meterInterval = 1764;  // frames between meter updates (40 ms)
    int32_t meterCountdown = 0;
    // Silence sleep.
    float sleepSnapshot[kNumParameters] = {};
    int64_t quietSamples = 0;
    int64_t skippedSamples = 0; // skipped while asleep, not yet handed to the core
    int32_t hangover = kMinHangover;
    bool asleep = false;
    // The last reading handed to the core (by a block or a reset); invalid before the first.
    ParameterSnapshot blockSnapshot;
    bool blockSnapshotValid = false;

    // The channels the description gives: 2, or 1 for Quessa Mono.
    int32_t channels = 2;

    void processChunks(const float* inL, const float* inR, float* outL, float* outR, int32_t frames,
                       float target);
    // Silence scan at the start of a block: true when the block was skipped (zeros
    // written, meters and reports done). Wakes the plug-in when the block must run.
    bool skipSilentBlock(const float* inL, const float* inR, float* outL, float* outR,
                         int32_t frames, const ParameterSnapshot& snapshot, bool& silentInput);
    void wake();
    void decideSleep(bool silentInput, int32_t frames, float target, const float* outL,
                     const float* outR, const ParameterSnapshot& snapshot);
};

} // namespace quessa
