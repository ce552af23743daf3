// What the editions' match tests (tests/<edition>/<edition>_vst2_match_test.cpp) share: the
// parts of a scenario, the vocal-like test signal both editions play, the plug-in's own
// parameter mapping and the scenarios every edition runs against the VST 2.x edition. Each
// test adds its edition's own scenarios and the way its edition takes the settings.
#pragma once

#include "deesser/Quessa.h"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace quessa::testing {

enum class Input { Sibilant, Silence, Quiet };

// A plain value for a parameter. A test may give indices outside the parameters a meaning of
// its own edition (the VST 3 test's program change).
struct Setting {
    int32_t index;
    float plain;
};

// One stretch of a scenario: the settings changed at its start (at frame `at` of its first
// block, for an edition that takes settings inside a block), the input it plays and the block
// sizes it is cut into (repeated).
struct Segment {
    std::vector<Setting> settings;
    Input input;
    int32_t frames;
    std::vector<int32_t> blocks;
    int32_t at = 0;
};

struct Scenario {
    const char* name;
    double rate;
    bool inPlace; // the edition under test runs with each input buffer also its output
    std::vector<Segment> segments;
    bool sleeps = false; // the plug-in must fall asleep and wake again
};

inline void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

// A vocal-like test signal: a low tone with bursts of bright noise and a 7 kHz tone,
// different on the two channels, from a fixed generator.
class SignalSource {
public:
    void fill(Input input, float* left, float* right, int32_t frames, double rate) {
        for (int32_t n = 0; n < frames; ++n, ++position_) {
            if (input == Input::Silence) {
                left[n] = 0.0f;
                right[n] = 0.0f;
                continue;
            }
            const double t = static_cast<double>(position_) / rate;
            seed_ = seed_ * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed_ >> 8) / 8388608.0f - 1.0f;
            const bool burst = std::fmod(t, 0.25) < 0.12;
            const float low = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 220.0 * t));
            const float ess = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 7000.0 * t));
            float sample = low + (burst ? 0.4f * noise + ess : 0.0f);
            if (input == Input::Quiet) {
                sample *= 0.001f;
            }
            left[n] = sample;
            right[n] = 0.8f * sample + 0.05f * noise;
        }
    }

private:
    uint32_t seed_ = 12345u;
    int64_t position_ = 0;
};

// The plug-in's own description: its parameters and programs.
inline const qvx::PluginDescription& table() {
    return quessaDescription();
}

inline float normalizedOf(int32_t index, float plain) {
    return table().parameters[index].toNormalized(plain);
}

inline float plainOf(int32_t index, float normalized) {
    return table().parameters[index].toPlain(normalized);
}

// A program's values as settings of every audible parameter at once.
inline std::vector<Setting> programSettings(const qvx::Program& program) {
    std::vector<Setting> settings;
    for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
        settings.push_back({i, program.values[static_cast<size_t>(i)]});
    }
    return settings;
}

inline const std::vector<int32_t> kMixedBlocks = {64, 512, 1, 300, 128, 1000, 17};

// ---- The scenarios every edition runs ----------------------------------------------------

// Every parameter moved away from its default in turn, one per segment.
inline Scenario everyParameterScenario() {
    Scenario s{"EveryParameter", 48000.0, false, {}};
    s.segments.push_back({{}, Input::Sibilant, 12000, kMixedBlocks});
    const Setting changes[] = {
        {kOutput, 5.5f},     {kFrequency, 7300.0f}, {kThreshold, -41.3f}, {kRange, 9.0f},
        {kShape, 0.0f},      {kListen, 1.0f},       {kRelease, 133.0f},   {kWidth, 3.3f},
        {kCutOffset, -4.5f}, {kPower, 0.0f},        {kPower, 1.0f},       {kListen, 0.0f},
    };
    for (const Setting& change : changes) {
        s.segments.push_back({{change}, Input::Sibilant, 6000, kMixedBlocks});
    }
    return s;
}

// Both shapes with each listen mode, and out-of-range plain values.
inline Scenario shapesAndListenModesScenario() {
    Scenario s{"ShapesAndListenModes", 44100.0, false, {}};
    for (float shape : {0.0f, 1.0f}) {
        for (float listen : {0.0f, 1.0f, 2.0f}) {
            s.segments.push_back({{{kShape, shape}, {kListen, listen}, {kThreshold, -45.0f}},
                                  Input::Sibilant,
                                  9000,
                                  {256, 100}});
        }
    }
    s.segments.push_back(
        {{{kFrequency, 20000.0f}, {kRange, -3.0f}, {kListen, 7.0f}}, Input::Sibilant, 5000, {256}});
    return s;
}

// Long digital silence puts the plug-in to sleep; a change while asleep and then sound wake
// it.
inline Scenario sleepAndWakeScenario() {
    Scenario s{"SleepAndWake", 48000.0, false, {}};
    s.segments.push_back({{}, Input::Sibilant, 20000, {512}});
    // At the default release the plug-in falls asleep after about 65000 silent frames.
    s.segments.push_back({{}, Input::Silence, 100000, {512, 333}});
    s.segments.push_back({{{kThreshold, -50.0f}}, Input::Silence, 20000, {512}});
    s.segments.push_back({{}, Input::Sibilant, 20000, {512, 64}});
    s.segments.push_back({{}, Input::Quiet, 30000, {1024}});
    s.segments.push_back({{}, Input::Silence, 100000, {4096}});
    s.segments.push_back({{}, Input::Sibilant, 10000, {128}});
    s.sleeps = true;
    return s;
}

// The programs' values sent in turn, every audible parameter at once (the way an edition
// without a program parameter of its own takes a program).
inline Scenario programValuesScenario(const char* name) {
    Scenario s{name, 48000.0, false, {}};
    for (int32_t k = 0; k < table().numPrograms; ++k) {
        s.segments.push_back(
            {programSettings(table().programs[k]), Input::Sibilant, 8000, {480, 37}});
    }
    return s;
}

// Power switched within and across blocks: the time-aligned crossfade.
inline Scenario powerCrossfadeScenario() {
    Scenario s{"PowerCrossfade", 96000.0, false, {}};
    s.segments.push_back({{{kThreshold, -45.0f}}, Input::Sibilant, 5000, {100}});
    s.segments.push_back({{{kPower, 0.0f}}, Input::Sibilant, 300, {7}});
    s.segments.push_back({{{kPower, 1.0f}}, Input::Sibilant, 500, {50}});
    s.segments.push_back({{{kPower, 0.0f}}, Input::Sibilant, 5000, {2048}});
    s.segments.push_back({{{kPower, 1.0f}, {kListen, 1.0f}}, Input::Sibilant, 5000, {3}});
    return s;
}

// The host hands the same buffers as inputs and outputs: first the second program (given as
// the edition takes a program), then a listen mode.
inline Scenario inPlaceScenario(std::vector<Setting> secondProgram) {
    Scenario s{"InPlace", 48000.0, true, {}};
    s.segments.push_back({std::move(secondProgram), Input::Sibilant, 20000, kMixedBlocks});
    s.segments.push_back({{{kListen, 2.0f}}, Input::Sibilant, 8000, kMixedBlocks});
    return s;
}

} // namespace quessa::testing
