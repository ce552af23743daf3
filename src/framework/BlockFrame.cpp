// The block frame: everything the host's audio callback does around the
// plug-in's process(). Runs on the audio thread: it allocates nothing, takes
// no lock and makes no system call; every buffer it touches is part of the
// object or on the stack.
#include "framework/FloatingPointMode.h"
#include "framework/Plugin.h"

namespace qvx {
namespace {

// Stable in-place insertion sort by offset: an entry moves before another only
// when that one's offset is strictly greater, so equal offsets keep their
// arrival order. Then offsets beyond the block land on its last frame.
void orderMidi(MidiMessage* messages, int32_t count, int32_t numSamples) {
    for (int32_t i = 1; i < count; ++i) {
        const MidiMessage moving = messages[i];
        int32_t j = i;
        while (j > 0 && messages[j - 1].offset > moving.offset) {
            messages[j] = messages[j - 1];
            --j;
        }
        messages[j] = moving;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (messages[i].offset >= numSamples) {
            messages[i].offset = numSamples - 1;
        }
    }
}

// Zeroes every output channel that is not also an input channel, so in-place
// buffers keep their input for process().
void clearOutputs(float** inputs, int32_t numInputs, float** outputs, int32_t numOutputs,
                  int32_t numSamples) {
    for (int32_t c = 0; c < numOutputs; ++c) {
        float* out = outputs[c];
        if (out == nullptr) {
            continue;
        }
        bool shared = false;
        if (inputs != nullptr) {
            for (int32_t i = 0; i < numInputs && !shared; ++i) {
                shared = inputs[i] == out;
            }
        }
        if (shared) {
            continue;
        }
        for (int32_t n = 0; n < numSamples; ++n) {
            out[n] = 0.0f;
        }
    }
}

} // namespace

void Plugin::runBlock(float** inputs, float** outputs, int32_t numSamples) {
    if (numSamples < 1 || outputs == nullptr) {
        return;
    }
    const FloatingPointMode floatingPointMode;

    prepareIfNeeded(numSamples);
    if (stateDirty.exchange(false, std::memory_order_acq_rel)) {
        reset();
    }
    if (numSamples > blockSize) {
        blockSize = numSamples;
    }

    // queueMidiIn never stores more than the list holds; the bound keeps a stray
    // count from walking off the array.
    if (midiInCount > kMaxMidiEvents) {
        midiInCount = kMaxMidiEvents;
    }
    orderMidi(midiIn, midiInCount, numSamples);

    ProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = desc.numInputs;
    block.numOutputs = desc.numOutputs;
    block.numSamples = numSamples;
    block.midiEvents = midiIn;
    block.numMidiEvents = midiInCount;
    block.sampleRate = rate;
    // The default transport when no host is linked.
    if (hostLink != nullptr) {
        hostLink->readTransport(block);
    }

    clearOutputs(inputs, desc.numInputs, outputs, desc.numOutputs, numSamples);

    midiOutCount = 0;
    process(block);
    midiInCount = 0;

    // A plug-in must queue at most kMaxMidiEvents messages; never hand over more.
    const int32_t outCount = midiOutCount < kMaxMidiEvents ? midiOutCount : kMaxMidiEvents;
    if (outCount > 0 && hostLink != nullptr && desc.sendsMidi) {
        hostLink->sendMidi(midiOut, outCount);
        midiOutCount = 0;
    }
}

} // namespace qvx
