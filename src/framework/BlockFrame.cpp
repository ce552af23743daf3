// The block frame: everything the host's audio callback does around the
// plug-in's process(). Runs on the audio thread: it allocates nothing, takes
// no lock and makes no system call; every buffer it touches is part of the
// object or on the stack.
#include "framework/FloatingPointMode.h"
#include "framework/Plugin.h"

namespace qvx {
namespace {

// Transport flags the block frame asks the host to fill in.
constexpr intptr_t kTimeRequestMask = vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                                      vst2::kVstBarsValid | vst2::kVstCyclePosValid |
                                      vst2::kVstTimeSigValid;
static_assert(kTimeRequestMask == 0x3E00, "time request mask");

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

void readTransport(ProcessBlock& block, const vst2::VstTimeInfo& time) {
    const int32_t flags = time.flags;
    block.hasTimeInfo = true;
    block.isPlaying = (flags & vst2::kVstTransportPlaying) != 0;
    block.isRecording = (flags & vst2::kVstTransportRecording) != 0;
    block.isCycleActive = (flags & vst2::kVstTransportCycleActive) != 0;
    block.tempoValid = (flags & vst2::kVstTempoValid) != 0;
    block.ppqPosValid = (flags & vst2::kVstPpqPosValid) != 0;
    if (block.tempoValid) {
        block.tempo = time.tempo;
    }
    if (block.ppqPosValid) {
        block.ppqPos = time.ppqPos;
    }
    if ((flags & vst2::kVstBarsValid) != 0) {
        block.barStartPos = time.barStartPos;
    }
    if ((flags & vst2::kVstCyclePosValid) != 0) {
        block.cycleStartPos = time.cycleStartPos;
        block.cycleEndPos = time.cycleEndPos;
    }
    if ((flags & vst2::kVstTimeSigValid) != 0) {
        block.timeSigNumerator = time.timeSigNumerator;
        block.timeSigDenominator = time.timeSigDenominator;
    }
    block.samplePos = time.samplePos;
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

    if (!prepared) {
        prepare(sampleRate, maxBlockSize > 0 ? maxBlockSize : numSamples);
        prepared = true;
    }
    if (stateDirty.exchange(false, std::memory_order_acq_rel)) {
        reset();
    }
    if (numSamples > maxBlockSize) {
        maxBlockSize = numSamples;
    }

    // effProcessEvents never stores more than the list holds; the bound keeps a
    // stray count from walking off the array.
    if (midiInCount > kMaxMidiEvents) {
        midiInCount = kMaxMidiEvents;
    }
    orderMidi(midiIn, midiInCount, numSamples);

    ProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = numInputs;
    block.numOutputs = numOutputs;
    block.numSamples = numSamples;
    block.midiEvents = midiIn;
    block.numMidiEvents = midiInCount;
    block.sampleRate = sampleRate;

    // Answered with 0 (default transport) when no host is linked.
    const intptr_t answer = callHost(vst2::audioMasterGetTime, 0, kTimeRequestMask, nullptr, 0.0f);
    if (answer != 0) {
        readTransport(block, *reinterpret_cast<const vst2::VstTimeInfo*>(answer));
    }

    clearOutputs(inputs, numInputs, outputs, numOutputs, numSamples);

    midiOutCount = 0;
    process(block);
    midiInCount = 0;

    // A plug-in must queue at most kMaxMidiEvents messages; never send more
    // than the host event blocks hold.
    const int32_t outCount = midiOutCount < kMaxMidiEvents ? midiOutCount : kMaxMidiEvents;
    if (outCount > 0 && hostCallback != nullptr && effect != nullptr && sendsMidi) {
        for (int32_t i = 0; i < outCount; ++i) {
            const MidiMessage& message = midiOut[i];
            vst2::VstMidiEvent& event = hostMidiEvents[i];
            event.type = vst2::kVstMidiType;
            event.byteSize = static_cast<int32_t>(sizeof(vst2::VstMidiEvent));
            event.deltaFrames = message.offset;
            event.flags = 0;
            event.noteLength = 0;
            event.noteOffset = 0;
            event.midiData[0] = static_cast<char>(message.data[0]);
            event.midiData[1] = static_cast<char>(message.data[1]);
            event.midiData[2] = static_cast<char>(message.data[2]);
            event.midiData[3] = 0;
            event.detune = 0;
            event.noteOffVelocity = 0;
            event.reserved1 = 0;
            event.reserved2 = 0;
            hostEventPointers[i] = reinterpret_cast<vst2::VstEvent*>(&event);
        }
        hostEvents.numEvents = outCount;
        hostEvents.reserved = 0;
        for (int32_t i = 0; i < outCount; ++i) {
            hostEvents.events[i] = hostEventPointers[i];
        }
        callHost(vst2::audioMasterProcessEvents, 0, 0, &hostEvents, 0.0f);
        midiOutCount = 0;
    }
}

} // namespace qvx
