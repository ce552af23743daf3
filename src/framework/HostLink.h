// What a plug-in sends to its host and asks of it during a block, whatever the
// plug-in format: each format adapter implements it for its host. A plug-in
// without a link (tests, offline tools, hosts that give no callback) reports
// nothing and sees the default transport.
#pragma once

#include <cstdint>

namespace qvx {

struct MidiMessage;
struct ProcessBlock;

class HostLink {
public:
    virtual ~HostLink() = default;

    // The plug-in changed a parameter's value cell itself (its meters) or reports every
    // value after a reset. Called on the audio thread: real-time safe.
    virtual void parameterReported(int32_t index, float normalized) = 0;
    // Fills the block's transport fields (hasTimeInfo and what the host knows); leaves them
    // at their defaults when the host tells nothing. Audio thread: real-time safe.
    virtual void readTransport(ProcessBlock& block) = 0;
    // Hands the block's MIDI output to the host: count messages, at most kMaxMidiEvents,
    // valid until the call returns. Audio thread: real-time safe.
    virtual void sendMidi(const MidiMessage* messages, int32_t count) = 0;
    // The plug-in's picture of its meters changed and may be rendered again (at most once per
    // reading, never while the picture is at rest). Audio thread: real-time safe. Hosts that
    // show no picture ignore it.
    virtual void displayChanged() {}
};

} // namespace qvx
