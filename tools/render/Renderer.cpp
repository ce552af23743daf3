/*
 * Pulls frames from the source, runs them through the plug-in in blocks of constant size and
 * pushes the result to the sink. Two counters shape the output: toSkip drops the latency at the
 * start, and target, set once the source runs dry, fixes where the output stops. Between input end
 * and target the loop keeps going on silence. Rate and block size are set before resume(), and
 * suspend() follows the last block.
 */
#include "render/Renderer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qrender {

// With a tail of 4800 and a latency of 512 the result is 4288 frames, or 4800 when the latency is
// kept. Without a tail it is 0, or 512 when kept. The limit of 30 s is 1323000 frames at 44100 Hz.
int64_t extraTailFrames(int32_t latency, int32_t tailSize, float sampleRate, bool keepLatency) {
    const int64_t limit = static_cast<int64_t>(30.0 * static_cast<double>(sampleRate));
    int64_t tail = tailSize > 1 ? std::min<int64_t>(tailSize, limit) : 0;
    int64_t extra = std::max<int64_t>(0, tail - latency);
    if (keepLatency)
        extra += latency;
    return extra;
}

// A mono file passes whatever the number of inputs, since render() copies it to each of them. The
// check for at least one output is what allows render() to use outBuffers[0].
void checkChannels(const PluginHost& host, int32_t channels) {
    if (channels < 1)
        throw RenderError("the input has no audio channels");
    if (channels > 2)
        throw RenderError("the input has " + std::to_string(channels) +
                          " channels; only mono and stereo files can be processed");
    if (host.numOutputs() < 1)
        throw RenderError("the plug-in has no audio outputs");
    if (channels == 2 && host.numInputs() == 1)
        throw RenderError("the plug-in has one input; it can only process mono files");
}

RenderSummary render(PluginHost& host, FrameSource& source, FrameSink& sink,
                     const RenderSettings& settings, const RenderHooks& hooks) {
    checkChannels(host, settings.channels);
    if (settings.blockSize < 1)
        throw RenderError("the block size must be at least 1 frame");

    const int32_t channels = settings.channels;
    const int32_t block = settings.blockSize;
    const int32_t numIn = host.numInputs();
    const int32_t numOut = host.numOutputs();
    const int32_t latency = host.initialDelay();
    const int32_t skip = settings.keepLatency ? 0 : latency;
    const int64_t extra =
        extraTailFrames(latency, host.tailSize(), settings.sampleRate, settings.keepLatency);

    // The plug-in takes one buffer per channel while source and sink use interleaved frames, hence
    // both sets. The pointers are collected once, so these buffers must not be resized afterwards.
    std::vector<std::vector<float>> inBuffers(static_cast<size_t>(numIn),
                                              std::vector<float>(static_cast<size_t>(block)));
    std::vector<std::vector<float>> outBuffers(static_cast<size_t>(numOut),
                                               std::vector<float>(static_cast<size_t>(block)));
    std::vector<float*> inPointers, outPointers;
    for (auto& b : inBuffers)
        inPointers.push_back(b.data());
    for (auto& b : outBuffers)
        outPointers.push_back(b.data());
    std::vector<float> interleavedIn(static_cast<size_t>(block) * channels);
    std::vector<float> interleavedOut(static_cast<size_t>(block) * channels);

    host.setSampleRate(settings.sampleRate);
    host.setBlockSize(block);
    host.resume();

    RenderSummary summary;
    summary.latency = skip;
    bool inputEnded = false;
    int64_t processed = 0; // frames handed to the plug-in
    int64_t toSkip = skip; // plug-in output frames still to drop
    int64_t target = -1;   // output frames to write in all, known once the input ends
    double lastProgress = -1.0;

    while (target < 0 || summary.outputFrames < target) {
        int64_t got = 0;
        if (!inputEnded) {
            got = source.read(interleavedIn.data(), block);
            // A short read counts as the end, so a source has to fill the whole block until it has
            // no more. An input of 1024 frames in blocks of 512 takes a third read, returning 0,
            // before target is known.
            if (got < block)
                inputEnded = true;
            summary.inputFrames += got;
            if (got > 0 && hooks.onInput)
                hooks.onInput(interleavedIn.data(), got);
            if (inputEnded)
                target = summary.inputFrames + extra;
        }
        // After the end of the input the plug-in gets silence until the tail
        // is out; blocks stay full-sized, as in a host that keeps playing.
        std::fill(interleavedIn.begin() + got * channels, interleavedIn.end(), 0.0f);
        for (int32_t c = 0; c < numIn; ++c) {
            float* dst = inBuffers[static_cast<size_t>(c)].data();
            // Mono goes to every plug-in input; with stereo, inputs past the second get silence.
            const int32_t from = channels == 1 ? 0 : c;
            if (from >= channels) {
                std::fill(dst, dst + block, 0.0f);
                continue;
            }
            for (int32_t i = 0; i < block; ++i)
                dst[i] = interleavedIn[static_cast<size_t>(i) * channels + from];
        }
        host.process(inPointers.data(), outPointers.data(), block);
        processed += block;
        if (hooks.afterBlock)
            hooks.afterBlock(processed);

        const float* out0 = outBuffers[0].data();
        // With one output, out1 is the same buffer as out0, so a stereo file gets that signal on
        // both sides.
        const float* out1 = numOut > 1 ? outBuffers[1].data() : out0;
        for (int32_t i = 0; i < block; ++i) {
            // Two outputs are averaged for a mono file, not summed, which keeps the level: 0.8 and
            // 0.4 give 0.6.
            if (channels == 1) {
                interleavedOut[static_cast<size_t>(i)] =
                    numOut > 1 ? (out0[i] + out1[i]) * 0.5f : out0[i];
            } else {
                interleavedOut[static_cast<size_t>(i) * 2] = out0[i];
                interleavedOut[static_cast<size_t>(i) * 2 + 1] = out1[i];
            }
        }
        // The latency may span blocks: with 700 frames to skip and blocks of 512, the first block
        // is dropped whole, the second loses 188 frames and contributes 324.
        int64_t first = std::min<int64_t>(toSkip, block);
        toSkip -= first;
        int64_t count = block - first;
        // Cuts the last block to size: for a target of 1000 without latency, 512 frames are
        // written and then 488.
        if (target >= 0)
            count = std::min<int64_t>(count, target - summary.outputFrames);
        if (count > 0) {
            const float* start = interleavedOut.data() + first * channels;
            sink.write(start, count);
            if (hooks.onOutput)
                hooks.onOutput(start, count);
            summary.outputFrames += count;
        }
        if (hooks.onProgress && settings.totalFrames > 0) {
            const double fraction =
                std::min(1.0, static_cast<double>(summary.outputFrames) /
                                  static_cast<double>(settings.totalFrames + extra));
            // Reports are spaced by at least one percent, however small the blocks are.
            // lastProgress starts at -1 so that the first block is reported too.
            if (fraction - lastProgress >= 0.01 || fraction >= 1.0) {
                hooks.onProgress(fraction);
                lastProgress = fraction;
            }
        }
    }
    host.suspend();
    summary.tailFrames = summary.outputFrames - summary.inputFrames;
    return summary;
}

} // namespace qrender
