// Pieces shared by the Google Benchmark programs: the material laid out so that every block
// is one contiguous run of frames, and the per-frame time counter.
#pragma once

#include "BenchMaterial.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace quessa::bench {

// Two seconds of speech-like material followed by a copy of its first `block` frames, so a
// block starting anywhere in the two seconds reads contiguous frames and the material plays
// in a loop without copying.
class LoopedMaterial {
public:
    LoopedMaterial(double sampleRate, int32_t block) : block_(block) {
        material_ = makeSpeechMaterial(sampleRate, 2.0);
        length_ = material_.frames();
        for (int32_t i = 0; i < block; ++i) {
            material_.left.push_back(material_.left[static_cast<size_t>(i % length_)]);
            material_.right.push_back(material_.right[static_cast<size_t>(i % length_)]);
        }
    }
    const float* left(int32_t position) const { return material_.left.data() + position; }
    const float* right(int32_t position) const { return material_.right.data() + position; }
    int32_t length() const { return length_; }
    // The start of the next block.
    int32_t advance(int32_t position) const { return (position + block_) % length_; }

private:
    StereoMaterial material_;
    int32_t length_ = 0;
    int32_t block_ = 0;
};

// Reports seconds per stereo frame as an inverted rate, so the console shows it with an SI
// prefix ("82.4ns") and JSON output in seconds; `framesPerIteration` counts every instance's
// frames.
inline void reportPerFrame(benchmark::State& state, int64_t framesPerIteration) {
    const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace quessa::bench
