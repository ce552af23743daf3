// The offline render loop: feeds interleaved frames from a source through the
// plug-in in host-sized blocks and hands the processed frames to a sink, with
// the plug-in's latency removed so that output frame n lines up with input
// frame n, and with the tail flushed by feeding silence after the input ends.
#pragma once

#include "render/PluginHost.h"

#include <cstdint>
#include <functional>

namespace qrender {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Reads up to `frames` interleaved frames; returns how many were read
    // (0 at the end).
    virtual int64_t read(float* interleaved, int64_t frames) = 0;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void write(const float* interleaved, int64_t frames) = 0;
};

struct RenderSettings {
    int32_t channels = 2; // of the file: 1 or 2, the same for input and output
    float sampleRate = 44100.0f;
    int32_t blockSize = 512;  // frames per processReplacing call
    bool keepLatency = false; // true: write the plug-in's output as it comes
    int64_t totalFrames = -1; // input length when known, for the progress callback
};

struct RenderHooks {
    // After every block, with the number of frames processed so far.
    std::function<void(int64_t processedFrames)> afterBlock;
    // Input frames as read and output frames as written (interleaved).
    std::function<void(const float*, int64_t)> onInput;
    std::function<void(const float*, int64_t)> onOutput;
    // Progress in 0..1 when the input length is known.
    std::function<void(double)> onProgress;
};

struct RenderSummary {
    int64_t inputFrames = 0;
    int64_t outputFrames = 0;
    int32_t latency = 0;    // frames removed from the start (0 with keepLatency)
    int64_t tailFrames = 0; // frames written beyond the input's length
};

// Frames of tail the renderer writes beyond the input for a plug-in that
// reports `latency` and `tailSize`: the part of the tail that the latency
// does not already cover, plus the latency itself when it is kept. Tail
// sizes of 0 and 1 mean "no tail"; an implausible one is limited to 30 s.
int64_t extraTailFrames(int32_t latency, int32_t tailSize, float sampleRate, bool keepLatency);

// Checks that a file's channel count can go through the plug-in; throws
// RenderError with the reason when it can't.
void checkChannels(const PluginHost& host, int32_t channels);

// Runs the whole render with the plug-in switched on at the settings' rate
// and block size; the caller has applied program and parameters before.
RenderSummary render(PluginHost& host, FrameSource& source, FrameSink& sink,
                     const RenderSettings& settings, const RenderHooks& hooks = {});

} // namespace qrender
