/*
 * Turns what a plug-in sends through its host callback into records that a test can read once the
 * call is over. open() keeps the instance it makes, and dispatch() and process() call straight
 * through the effect record's function pointers, so callbacks can reach onRequest() while such a
 * call is still running. There the probes fill their own lists and counters, while other requests
 * are stored and, apart from MIDI output, left to the base class to answer. Nothing here locks, so
 * the records suit one calling thread at a time.
 */
#include "TestHost.h"

#include "framework/FloatingPointMode.h"

#include <utility>

namespace qvx::testing {

TestHost::TestHost() : vst2host::Host(Binding::Process) {}

TestHost::~TestHost() {
    // Instances go in the destructor body, while the records are still alive, because a test
    // plug-in reports its destruction and onRequest() then writes to them.
    for (std::unique_ptr<vst2host::Instance>& instance : open_) {
        instance.reset();
    }
}

vst2::AEffect* TestHost::open(const vst2host::Library& library, bool withCallback) {
    if (library.entry() == nullptr) {
        return nullptr;
    }
    auto instance =
        std::make_unique<vst2host::Instance>(library.entry(), withCallback ? this : nullptr);
    vst2::AEffect* effect = instance->effect();
    // Without an effect the instance is dropped on return, so open_ holds no entry with a null
    // effect.
    if (effect != nullptr) {
        open_.push_back(std::move(instance));
    }
    return effect;
}

intptr_t TestHost::close(vst2::AEffect* effect) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if ((*it)->effect() == effect) {
            // The answer is taken first, since erase() destroys the instance.
            const intptr_t answer = (*it)->close();
            open_.erase(it);
            return answer;
        }
    }
    // An effect that open_ does not hold gets a plain effClose; its record must still be alive
    // here.
    return effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}

intptr_t TestHost::dispatch(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                            void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void TestHost::process(vst2::AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    effect->processReplacing(effect, inputs, outputs, frames);
}

std::vector<HostRequest> TestHost::requestsOf(int32_t opcode) const {
    std::vector<HostRequest> found;
    for (const HostRequest& request : requests) {
        if (request.opcode == opcode) {
            found.push_back(request);
        }
    }
    return found;
}

// liveObjects stays, because it is the last known state of the library and not a record of one
// phase.
void TestHost::clearRecords() {
    requests.clear();
    prepares.clear();
    resets = 0;
    processes.clear();
    midiOutput.clear();
    eventOrder.clear();
}

std::optional<intptr_t> TestHost::onRequest(const vst2host::Request& request) {
    vst2::AEffect* const effect = request.effect;
    const int32_t opcode = request.opcode;
    const intptr_t value = request.value;
    void* const ptr = request.ptr;
    eventOrder.push_back(opcode);
    switch (opcode) {
    case kProbePrepare: {
        const auto* report = static_cast<const PrepareReport*>(ptr);
        prepares.push_back({effect, report->sampleRate, report->maxBlockSize});
        return 0;
    }
    case kProbeReset:
        ++resets;
        liveObjects = static_cast<int>(value);
        return 0;
    case kProbeDestroyed:
        liveObjects = static_cast<int>(value);
        return 0;
    case kProbeProcess: {
        const auto& block = *static_cast<const ProcessBlock*>(ptr);
        // The copied block still points at the caller's buffers, which process() is about to
        // overwrite, so the MIDI and output samples are copied now.
        ProcessReport report{effect, block, {}, {}, static_cast<uint64_t>(readFpControl())};
        report.midi.assign(block.midiEvents, block.midiEvents + block.numMidiEvents);
        for (int32_t c = 0; c < block.numOutputs; ++c) {
            const float* out = block.outputs[c];
            if (out != nullptr) {
                report.outputsAtStart.emplace_back(out, out + block.numSamples);
            } else {
                // An empty entry for a null channel keeps the list index equal to the channel
                // number.
                report.outputsAtStart.emplace_back();
            }
        }
        processes.push_back(std::move(report));
        return 0;
    }
    default:
        break;
    }
    requests.push_back(request);
    switch (opcode) {
    case vst2::audioMasterProcessEvents: {
        const auto* events = static_cast<const vst2::VstEvents*>(ptr);
        vst2::VstEvent* const* pointers = vst2host::eventsOf(*events);
        std::vector<vst2::VstMidiEvent> list;
        for (int32_t i = 0; i < events->numEvents; ++i) {
            // Each event is copied as a MIDI event without a look at its type, so the sender must
            // put nothing else in the list.
            list.push_back(*reinterpret_cast<const vst2::VstMidiEvent*>(pointers[i]));
        }
        midiOutput.push_back(std::move(list));
        return 1;
    }
    default:
        return std::nullopt; // the version, the time and 0 for the rest, as the library answers
    }
}

AudioBuffers::AudioBuffers(int32_t channels, int32_t frames, float fill)
    : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), fill)) {
    // The pointers lead into data, so a copy of this struct would still point at the original's
    // samples.
    for (auto& channel : data) {
        pointers.push_back(channel.data());
    }
}

} // namespace qvx::testing
