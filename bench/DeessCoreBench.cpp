// Cost of DeessCore::process per stereo host frame at 48 kHz, in the plug-in's chunks of
// 128 frames, with a signal that keeps the gain computer busy.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "dsp/DeessCore.h"

namespace {

constexpr int32_t kChunk = 128;
constexpr int32_t kFrames = 48000; // one second of audio, cycled

void deessCoreProcess(benchmark::State& state) {
    const double rate = 48000.0;
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    for (int32_t n = 0; n < kFrames; ++n) {
        // Bursts of a 6.5 kHz "s" over low-level noise: cuts, ramps and releases.
        const float burst = (n / 4800) % 2 == 0 ? 0.5f : 0.01f;
        const float s = burst * std::sin(2.0f * 3.1415927f * 6500.0f * n / 48000.0f);
        left[n] = s + noise(rng);
        right[n] = 0.7f * s + noise(rng);
    }
    quessa::DeessParams params;
    params.shape = static_cast<int32_t>(state.range(0));
    quessa::DeessCore core;
    core.prepare(rate, true);
    core.applyParams(params);
    core.reset();
    std::vector<float> outL(kChunk);
    std::vector<float> outR(kChunk);
    int32_t pos = 0;
    for (auto _ : state) {
        core.applyParams(params); // as the plug-in does once per block
        core.process(left.data() + pos, right.data() + pos, outL.data(), outR.data(), kChunk);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
        pos = (pos + kChunk) % (kFrames - kChunk);
    }
    const double frames = static_cast<double>(state.iterations()) * kChunk;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    // Seconds per stereo frame (an inverted rate): the console shows it with an SI prefix,
    // for example "82.4ns"; JSON output gives it in seconds.
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(deessCoreProcess)->ArgName("shape")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
