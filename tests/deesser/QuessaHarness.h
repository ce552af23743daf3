// Test harness for the de-esser: a Quessa instance driven directly with ProcessBlocks, a
// host callback that records the automation reports, and test signals.
#pragma once

#include "deesser/Quessa.h"
#include "deesser/QuessaTestView.h"
#include "support/RecordingHostLink.h"
#include "support/TestDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quessa::test {

// Quessa with the hooks the framework calls (prepare, reset, process, the display text)
// opened to the tests, which drive the plug-in one hook at a time.
class TestedQuessa : public Quessa {
public:
    using Quessa::formatParameterValue;
    using Quessa::prepare;
    using Quessa::process;
    using Quessa::reset;

    // The plug-in's own display text, or nothing when it leaves it to the default text.
    bool format(int32_t index, float plain, std::string& text) {
        char buffer[64];
        if (!formatParameterValue(index, plain, buffer, sizeof buffer)) {
            return false;
        }
        text = buffer;
        return true;
    }
};

struct Report {
    int32_t index;
    float value; // normalized
};

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    explicit Stereo(size_t frames = 0, float value = 0.0f)
        : left(frames, value), right(frames, value) {}
    size_t frames() const { return left.size(); }
};

// Runs one block; the outputs may be the inputs.
inline void processBlock(TestedQuessa& q, const float* inL, const float* inR, float* outL,
                         float* outR, int32_t frames) {
    float* inputs[2] = {const_cast<float*>(inL), const_cast<float*>(inR)};
    float* outputs[2] = {outL, outR};
    qvx::ProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = 2;
    block.numOutputs = 2;
    block.numSamples = frames;
    q.process(block);
}

// Processes `in` from frame `start` in consecutive blocks whose sizes cycle through `sizes`;
// returns the output. `afterBlock` (optional) runs after each block with its start frame.
template <typename AfterBlock>
Stereo processBlocks(TestedQuessa& q, const Stereo& in, const std::vector<int32_t>& sizes,
                     AfterBlock afterBlock) {
    Stereo out(in.frames());
    size_t pos = 0;
    for (size_t b = 0; pos < in.frames(); ++b) {
        const int32_t n = static_cast<int32_t>(
            std::min<size_t>(static_cast<size_t>(sizes[b % sizes.size()]), in.frames() - pos));
        processBlock(q, &in.left[pos], &in.right[pos], &out.left[pos], &out.right[pos], n);
        afterBlock(pos, n);
        pos += static_cast<size_t>(n);
    }
    return out;
}

inline Stereo processBlocks(TestedQuessa& q, const Stereo& in, const std::vector<int32_t>& sizes) {
    return processBlocks(q, in, sizes, [](size_t, int32_t) {});
}

constexpr double kTwoPi = 6.283185307179586;

// Deterministic white noise in -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(state_)) / 2147483648.0f;
    }

private:
    uint32_t state_;
};

// A sibilant-rich signal: a tone at `hz` with amplitude `amp`, a low tone and noise.
inline Stereo sibilant(size_t frames, double rate, double hz, float amp, uint32_t seed = 7) {
    Stereo s(frames);
    Noise noise(seed);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const float tone = amp * static_cast<float>(std::sin(kTwoPi * hz * t));
        const float low = 0.3f * static_cast<float>(std::sin(kTwoPi * 220.0 * t));
        s.left[i] = tone + low + 0.05f * noise.next();
        s.right[i] = 0.8f * tone - low + 0.05f * noise.next();
    }
    return s;
}

// A Quessa object and a host link that records its reports.
class QuessaTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.onReport = [this](int32_t index, float value) { reports.push_back({index, value}); };
    }

    void bindHost() { plugin->linkHost(&host); }
    // Reports of one parameter, in order.
    std::vector<float> reportsOf(int32_t index) const {
        std::vector<float> values;
        for (const Report& r : reports) {
            if (r.index == index) {
                values.push_back(r.value);
            }
        }
        return values;
    }
    void setPlain(int32_t index, float plain) {
        plugin->setParameterNormalized(index, plugin->parameter(index).toNormalized(plain));
    }
    void block(const Stereo& in, Stereo& out) {
        processBlock(*plugin, in.left.data(), in.right.data(), out.left.data(), out.right.data(),
                     static_cast<int32_t>(in.frames()));
    }
    // Whether the next block starts with a reset (as a program switch asks for): after the
    // switch-on, the block reports every parameter to the host only after a reset. Runs the
    // plug-in through its face: switch-on, then one frame.
    bool resetsAtNextBlock() {
        plugin->activate();
        QuessaTestView(*plugin).reportPending() = false;
        reports.clear();
        bindHost();
        float frame[2][1] = {};
        float* inputs[2] = {frame[0], frame[1]};
        float* outputs[2] = {frame[0], frame[1]};
        plugin->runBlock(inputs, outputs, 1);
        return !reportsOf(kFrequency).empty();
    }
    void silentBlocks(int32_t frames, int32_t count) {
        Stereo in(static_cast<size_t>(frames));
        Stereo out(static_cast<size_t>(frames));
        for (int32_t i = 0; i < count; ++i) {
            block(in, out);
        }
    }

    qvx::testing::RecordingHostLink host;
    std::unique_ptr<TestedQuessa> plugin = std::make_unique<TestedQuessa>();
    std::vector<Report> reports;
};

} // namespace quessa::test
