// Cost of DeessCore::process per stereo host frame on the speech-like material, called the way
// the plug-in calls it (parameters handed over once per call).
//
// Grid (arguments rate / frames per call / shape / setting):
//   48 kHz, calls of 32, 128, 512 and 4096 frames, Shelf (the default shape);
//   44.1 and 96 kHz at 128 frames (the plug-in's chunk), Shelf;
//   48 kHz at 128 frames with Bell;
//   48 kHz at 128 frames, Shelf, de-essing hard: setting 1 is Frequency 7 kHz and Threshold
//   -30 dB (the comparable setting of docs/performance.md), setting 0 the defaults.
// deessCoreProcessMono: DeessCore::processMono on the left channel, 48 kHz, 128 frames per call,
// both settings (per frame of the one channel).
#include "BenchMaterial.h"
#include "BenchSupport.h"
#include "dsp/DeessCore.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using quessa::bench::LoopedMaterial;

void runCore(benchmark::State& state, bool mono) {
    const double rate = static_cast<double>(state.range(0));
    const auto frames = static_cast<int32_t>(state.range(1));
    const LoopedMaterial material(rate, frames);
    quessa::DeessParams params;
    params.shape = static_cast<int32_t>(state.range(2));
    if (state.range(3) == 1) {
        params.frequency = 7000.0f;
        params.threshold = -30.0f;
    }
    quessa::DeessCore core;
    core.prepare(rate, true);
    core.applyParams(params);
    core.reset();
    std::vector<float> outL(static_cast<size_t>(frames));
    std::vector<float> outR(static_cast<size_t>(frames));
    int32_t position = 0;
    for (auto _ : state) {
        core.applyParams(params);
        if (mono) {
            core.processMono(material.left(position), outL.data(), frames);
        } else {
            core.process(material.left(position), material.right(position), outL.data(),
                         outR.data(), frames);
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
        position = material.advance(position);
    }
    quessa::bench::reportPerFrame(state, frames);
}

void deessCoreProcess(benchmark::State& state) {
    runCore(state, false);
}

void deessCoreProcessMono(benchmark::State& state) {
    runCore(state, true);
}

BENCHMARK(deessCoreProcess)
    ->ArgNames({"rate", "frames", "shape", "setting"})
    ->Args({48000, 32, 1, 0})
    ->Args({48000, 128, 1, 0})
    ->Args({48000, 512, 1, 0})
    ->Args({48000, 4096, 1, 0})
    ->Args({44100, 128, 1, 0})
    ->Args({96000, 128, 1, 0})
    ->Args({48000, 128, 0, 0})
    ->Args({48000, 128, 1, 1});

BENCHMARK(deessCoreProcessMono)
    ->ArgNames({"rate", "frames", "shape", "setting"})
    ->Args({48000, 128, 1, 0})
    ->Args({48000, 128, 1, 1});

} // namespace

BENCHMARK_MAIN();
