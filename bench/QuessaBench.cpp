// Cost of the whole plug-in's process() per stereo host frame at 48 kHz in 512-frame host
// blocks: with sibilant-like sound (the DSP core, the power crossfade, meters and the silence
// scan all run) and on a silent track once the plug-in has fallen asleep (only the scan, the
// zero fill and the meter countdown run).
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "deesser/Quessa.h"
#include "framework/FloatingPointMode.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr double kRate = 48000.0;

struct Block {
    std::vector<float> left = std::vector<float>(kBlock);
    std::vector<float> right = std::vector<float>(kBlock);
    std::vector<float> outLeft = std::vector<float>(kBlock);
    std::vector<float> outRight = std::vector<float>(kBlock);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};

    qvx::ProcessBlock processBlock() {
        qvx::ProcessBlock b;
        b.inputs = inputs;
        b.outputs = outputs;
        b.numInputs = 2;
        b.numOutputs = 2;
        b.numSamples = kBlock;
        b.sampleRate = kRate;
        return b;
    }
};

void report(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void quessaWithSound(benchmark::State& state) {
    // One second of bursts of a 6.5 kHz "s" over a quiet 200 Hz tone, played in a loop.
    const int32_t length = static_cast<int32_t>(kRate);
    std::vector<float> signal(length);
    for (int32_t n = 0; n < length; ++n) {
        const float burst = (n / 4800) % 2 == 0 ? 0.5f : 0.01f;
        const float t = static_cast<float>(n) / static_cast<float>(kRate);
        signal[n] = burst * std::sin(2.0f * 3.1415927f * 6500.0f * t) +
                    0.05f * std::sin(2.0f * 3.1415927f * 200.0f * t);
    }
    const qvx::FloatingPointMode flushToZero; // as the host boundary sets it for every block
    Block block;
    quessa::Quessa plugin;
    plugin.prepare(kRate, kBlock);
    int32_t position = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kBlock; ++i) {
            block.left[i] = signal[(position + i) % length];
            block.right[i] = 0.7f * block.left[i];
        }
        position = (position + kBlock) % length;
        qvx::ProcessBlock b = block.processBlock();
        plugin.process(b);
        benchmark::DoNotOptimize(block.outLeft.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void quessaAsleepOnSilence(benchmark::State& state) {
    const qvx::FloatingPointMode flushToZero;
    Block block; // all zeros
    quessa::Quessa plugin;
    plugin.prepare(kRate, kBlock);
    // Run past the hangover (about 1.3 s at the default release) so the plug-in sleeps.
    for (int32_t i = 0; i < 400; ++i) {
        qvx::ProcessBlock b = block.processBlock();
        plugin.process(b);
    }
    if (!plugin.asleep) {
        state.SkipWithError("the plug-in did not fall asleep on silence");
        return;
    }
    for (auto _ : state) {
        qvx::ProcessBlock b = block.processBlock();
        plugin.process(b);
        benchmark::DoNotOptimize(block.outLeft.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

BENCHMARK(quessaWithSound);
BENCHMARK(quessaAsleepOnSilence);

} // namespace
