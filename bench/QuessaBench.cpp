// Cost of the whole plug-in per stereo frame, the way a host runs it: the built library is
// loaded with dlopen, instances come from VSTPluginMain and are switched on with
// effMainsChanged, and every block goes through processReplacing (the floating-point mode
// guard, the block frame, 128-frame chunks, the core, the power crossfade, the meters and
// their host reports, the silence scan). With several instances each processes its block in
// turn, as a host does with one plug-in on each of several tracks; the time is per stereo
// frame of one instance.
//
// Grid (arguments rate / block / instances):
//   with sound:  48 kHz at blocks of 32, 128, 512 and 4096 frames; 44.1 and 96 kHz at 128;
//                16 instances at 48 kHz with blocks of 128 and 512;
//   asleep on digital silence: 48 kHz at blocks of 32, 128, 512 and 4096; 16 instances at 128.
// QUESSA_BENCH_PLUGIN (environment) names another library to load.
#include "BenchSupport.h"
#include "VstHost.h"
#include "deesser/Quessa.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using quessa::bench::LoopedMaterial;
using quessa::bench::VstEffect;
using quessa::bench::VstLibrary;

std::string pluginPath() {
    const char* path = std::getenv("QUESSA_BENCH_PLUGIN");
    return path != nullptr && path[0] != '\0' ? path : QUESSA_BENCH_PLUGIN;
}

// The loaded library with `count` instances switched on at `rate`, sharing one output block.
struct Rig {
    Rig(double rate, int32_t block, int32_t count)
        : library(pluginPath()), outL(static_cast<size_t>(block)),
          outR(static_cast<size_t>(block)) {
        if (!library.error().empty()) {
            error = library.error();
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            instances.push_back(std::make_unique<VstEffect>(library));
            if (!instances.back()->valid()) {
                error = "the entry point returned no effect";
                return;
            }
            instances.back()->start(rate, block);
        }
    }
    // The object behind the effect record; the library is built from the same sources.
    const quessa::Quessa& plugin(size_t i) const {
        return *static_cast<const quessa::Quessa*>(
            static_cast<const qvx::Plugin*>(instances[i]->effect()->object));
    }

    VstLibrary library;
    std::vector<std::unique_ptr<VstEffect>> instances;
    std::vector<float> outL;
    std::vector<float> outR;
    std::string error;
};

void pluginWithSound(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    const auto block = static_cast<int32_t>(state.range(1));
    const auto count = static_cast<int32_t>(state.range(2));
    Rig rig(rate, block, count);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    const LoopedMaterial material(rate, block);
    // Each track plays the material from its own starting point.
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < count; ++i) {
        positions.push_back(i * (material.length() / count));
    }
    float* out[2] = {rig.outL.data(), rig.outR.data()};
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i) {
            int32_t& position = positions[static_cast<size_t>(i)];
            float* in[2] = {const_cast<float*>(material.left(position)),
                            const_cast<float*>(material.right(position))};
            rig.instances[static_cast<size_t>(i)]->process(in, out, block);
            position = material.advance(position);
        }
        benchmark::DoNotOptimize(rig.outL.data());
        benchmark::ClobberMemory();
    }
    quessa::bench::reportPerFrame(state, static_cast<int64_t>(block) * count);
}

void pluginAsleepOnSilence(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    const auto block = static_cast<int32_t>(state.range(1));
    const auto count = static_cast<int32_t>(state.range(2));
    Rig rig(rate, block, count);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    std::vector<float> silenceL(static_cast<size_t>(block));
    std::vector<float> silenceR(static_cast<size_t>(block));
    float* in[2] = {silenceL.data(), silenceR.data()};
    float* out[2] = {rig.outL.data(), rig.outR.data()};
    // Three seconds: past the hangover (about 1.3 s at the default release) at any rate here.
    const int64_t preroll = static_cast<int64_t>(3.0 * rate);
    for (int64_t done = 0; done < preroll; done += block) {
        for (auto& instance : rig.instances) {
            instance->process(in, out, block);
        }
    }
    for (size_t i = 0; i < rig.instances.size(); ++i) {
        if (!rig.plugin(i).isAsleep()) {
            state.SkipWithError("the plug-in did not fall asleep on silence");
            return;
        }
    }
    for (auto _ : state) {
        for (auto& instance : rig.instances) {
            instance->process(in, out, block);
        }
        benchmark::DoNotOptimize(rig.outL.data());
        benchmark::ClobberMemory();
    }
    quessa::bench::reportPerFrame(state, static_cast<int64_t>(block) * count);
}

BENCHMARK(pluginWithSound)
    ->ArgNames({"rate", "block", "instances"})
    ->Args({48000, 32, 1})
    ->Args({48000, 128, 1})
    ->Args({48000, 512, 1})
    ->Args({48000, 4096, 1})
    ->Args({44100, 128, 1})
    ->Args({96000, 128, 1})
    ->Args({48000, 128, 16})
    ->Args({48000, 512, 16});

BENCHMARK(pluginAsleepOnSilence)
    ->ArgNames({"rate", "block", "instances"})
    ->Args({48000, 32, 1})
    ->Args({48000, 128, 1})
    ->Args({48000, 512, 1})
    ->Args({48000, 4096, 1})
    ->Args({48000, 128, 16});

} // namespace
