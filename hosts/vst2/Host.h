// The host side of the plug-in's requests: the callback handed to the entry
// point. It answers the version and the time itself; everything a plug-in
// reports (automation, meters, MIDI output) reaches a hook that a host
// overrides to observe, record or answer it.
#pragma once

#include "formats/vst2/vst2.h"
#include "vst2/Library.h"

#include <cstdint>
#include <optional>

namespace vst2host {

// One call of the plug-in to its host, as it arrived.
struct Request {
    vst2::AEffect* effect; // null while the entry point runs
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* ptr;
    float opt;
};

class Host {
public:
    // How the callback finds its host for a record.
    enum class Binding {
        // Through the record's user field, which the host owns: any number of hosts side by
        // side, each with its own instances.
        UserField,
        // As the process's one host while it exists: the user field stays as the plug-in
        // left it. Records without a host in their user field reach this host.
        Process,
    };

    explicit Host(Binding binding = Binding::UserField);
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The answer to audioMasterVersion; 0 tells a plug-in not to make an instance.
    intptr_t versionAnswer = 2400;
    // audioMasterGetTime is answered with timeInfo when answerTime is set, else with 0
    // (no time information).
    bool answerTime = false;
    vst2::VstTimeInfo timeInfo{};

    // Calls `entry` with this host's callback and ties the record it returns to this host.
    vst2::AEffect* create(EntryPoint entry);

    // The host callback of every host; finds the host the request belongs to.
    static intptr_t callback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                             void* ptr, float opt);

protected:
    // Sees every request before the host answers it. An answer returned here is the one the
    // plug-in gets; without one the host answers the version and the time, and 0 to the rest.
    // Runs on the thread the plug-in calls from, the audio thread for time and meter reports:
    // where the host is timed or checked for real-time safety it must not allocate or lock.
    virtual std::optional<intptr_t> onRequest(const Request& request);

private:
    intptr_t answer(const Request& request);

    Binding binding_;
    Host* previous_ = nullptr; // the process's host before this one (Binding::Process)
};

// The event pointers of a list a plug-in hands over (audioMasterProcessEvents).
vst2::VstEvent* const* eventsOf(const vst2::VstEvents& list);

} // namespace vst2host
