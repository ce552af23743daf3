/*
 * Implements the framework's host link on top of the single host callback, so each call here
 * becomes one callback with the effect record as its first argument. Parameter reports pass
 * straight through as automation, transport answers are copied field by field into the block, and
 * MIDI messages are rebuilt as host events in member arrays before one hand-over. Those arrays are
 * overwritten by the next hand-over.
 */
#include "formats/vst2/HostConnection.h"

namespace qvx::vst2 {
namespace {

// Transport flags the block asks the host to fill in.
constexpr intptr_t kTimeRequestMask = ::vst2::kVstPpqPosValid | ::vst2::kVstTempoValid |
                                      ::vst2::kVstBarsValid | ::vst2::kVstCyclePosValid |
                                      ::vst2::kVstTimeSigValid;
// The five bits add up as 512 + 1024 + 2048 + 4096 + 8192 = 15872, which is 0x3E00.
static_assert(kTimeRequestMask == 0x3E00, "time request mask");

} // namespace

void HostConnection::parameterReported(int32_t index, float normalized) {
    callback(effect, ::vst2::audioMasterAutomate, index, 0, nullptr, normalized);
}

void HostConnection::readTransport(ProcessBlock& block) {
    const intptr_t answer =
        callback(effect, ::vst2::audioMasterGetTime, 0, kTimeRequestMask, nullptr, 0.0f);
    if (answer == 0) {
        return; // the host tells nothing: the default transport
    }
    // The answer is an address carried in an integer. The record belongs to the host, so its
    // values are copied now and no pointer to it is kept.
    const auto& time = *reinterpret_cast<const ::vst2::VstTimeInfo*>(answer);
    const int32_t flags = time.flags;
    block.hasTimeInfo = true;
    block.isPlaying = (flags & ::vst2::kVstTransportPlaying) != 0;
    block.isRecording = (flags & ::vst2::kVstTransportRecording) != 0;
    block.isCycleActive = (flags & ::vst2::kVstTransportCycleActive) != 0;
    block.tempoValid = (flags & ::vst2::kVstTempoValid) != 0;
    block.ppqPosValid = (flags & ::vst2::kVstPpqPosValid) != 0;
    // A value whose flag is missing is not copied, so the block keeps what it held before the
    // call.
    if (block.tempoValid) {
        block.tempo = time.tempo;
    }
    if (block.ppqPosValid) {
        block.ppqPos = time.ppqPos;
    }
    if ((flags & ::vst2::kVstBarsValid) != 0) {
        block.barStartPos = time.barStartPos;
    }
    if ((flags & ::vst2::kVstCyclePosValid) != 0) {
        block.cycleStartPos = time.cycleStartPos;
        block.cycleEndPos = time.cycleEndPos;
    }
    if ((flags & ::vst2::kVstTimeSigValid) != 0) {
        block.timeSigNumerator = time.timeSigNumerator;
        block.timeSigDenominator = time.timeSigDenominator;
    }
    // The sample position has no validity flag of its own and is taken with every answer.
    block.samplePos = time.samplePos;
}

void HostConnection::sendMidi(const MidiMessage* messages, int32_t count) {
    // The caller must keep count within kMaxMidiEvents, the size of both member arrays.
    for (int32_t i = 0; i < count; ++i) {
        const MidiMessage& message = messages[i];
        ::vst2::VstMidiEvent& event = midiEvents[i];
        event.type = ::vst2::kVstMidiType;
        event.byteSize = static_cast<int32_t>(sizeof(::vst2::VstMidiEvent));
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
        // The list holds pointers into midiEvents, not copies, so both must outlive the callback;
        // as members they do.
        eventList.events[i] = reinterpret_cast<::vst2::VstEvent*>(&event);
    }
    eventList.numEvents = count;
    eventList.reserved = 0;
    callback(effect, ::vst2::audioMasterProcessEvents, 0, 0, &eventList, 0.0f);
}

} // namespace qvx::vst2
