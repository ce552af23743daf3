// The plug-in's link to a VST 2.x host: meter and parameter reports become
// audioMasterAutomate, the transport comes from audioMasterGetTime and MIDI
// output goes out as one VstEvents list through audioMasterProcessEvents.
#pragma once

#include "formats/vst2/vst2.h"
#include "framework/HostLink.h"
#include "framework/Plugin.h"

namespace qvx::vst2 {

class HostConnection final : public HostLink {
public:
    HostConnection(::vst2::AEffect* effect, ::vst2::HostCallback callback)
        : effect(effect), callback(callback) {}

    void parameterReported(int32_t index, float normalized) override;
    void readTransport(ProcessBlock& block) override;
    void sendMidi(const MidiMessage* messages, int32_t count) override;

    // Any other request to the host, for a plug-in that knows it runs as a VST 2.x effect.
    intptr_t request(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        return callback(effect, opcode, index, value, ptr, opt);
    }

private:
    ::vst2::AEffect* effect;
    ::vst2::HostCallback callback;
    // The host-side output events, built from the plug-in's messages for each hand-over.
    ::vst2::VstMidiEvent midiEvents[kMaxMidiEvents] = {};
    ::vst2::VstEventList<kMaxMidiEvents> eventList = {};
};

} // namespace qvx::vst2
