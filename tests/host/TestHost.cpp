/*
 * Opens plug-in libraries and plays the host's side towards the instances made from them. Calls
 * from a plug-in enter through the static callback, which hands them to the host registered in
 * activeHost; answer() then notes the opcode, files probe reports in their own lists, and records
 * and answers the remaining requests. A PluginLibrary has to outlive the TestHost that opened
 * instances from it, because the host's destructor still calls into the library's code to close
 * them.
 */
#include "TestHost.h"

#include "framework/FloatingPointMode.h"

#include <algorithm>
#include <cstddef>
#include <dlfcn.h>

namespace qvx::testing {
namespace {

// The host callback carries no user data; the tests run one host at a time.
TestHost* activeHost = nullptr;

} // namespace

// RTLD_NOW resolves symbols here, so a missing one fails the load instead of a later call.
// RTLD_LOCAL keeps one library's symbols from satisfying another's.
PluginLibrary::PluginLibrary(const char* path) {
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        // dlerror() may return null, which a std::string cannot be built from.
        loadError = message != nullptr ? message : "dlopen failed";
        return;
    }
    // Without the symbol, entry stays null although loaded() is true and error() is empty; open()
    // then returns null.
    entry = reinterpret_cast<vst2::AEffect* (*)(vst2::HostCallback)>(symbol("VSTPluginMain"));
}

PluginLibrary::~PluginLibrary() {
    if (handle != nullptr) {
        dlclose(handle);
    }
}

void* PluginLibrary::symbol(const char* name) const {
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

TestHost::TestHost() {
    activeHost = this;
}

TestHost::~TestHost() {
    // Closing comes before activeHost is cleared, so what plug-ins report during effClose still
    // reaches this host's records.
    for (vst2::AEffect* effect : open_) {
        effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
    }
    activeHost = nullptr;
}

vst2::AEffect* TestHost::open(const PluginLibrary& library, bool withCallback) {
    if (library.entry == nullptr) {
        return nullptr;
    }
    vst2::AEffect* effect = library.entry(withCallback ? &TestHost::callback : nullptr);
    if (effect != nullptr) {
        open_.push_back(effect);
    }
    return effect;
}

intptr_t TestHost::close(vst2::AEffect* effect) {
    // Forgetting the instance first keeps the destructor from sending it a second effClose.
    open_.erase(std::remove(open_.begin(), open_.end(), effect), open_.end());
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

// Leaves liveObjects, the prepared answers and the list of open instances as they are.
void TestHost::clearRecords() {
    requests.clear();
    prepares.clear();
    resets = 0;
    processes.clear();
    midiOutput.clear();
    eventOrder.clear();
}

// May run while the entry point is still building the instance; answer() stores effect without
// dereferencing it.
intptr_t TestHost::callback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                            void* ptr, float opt) {
    return activeHost != nullptr ? activeHost->answer(effect, opcode, index, value, ptr, opt) : 0;
}

intptr_t TestHost::answer(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                          void* ptr, float opt) {
    eventOrder.push_back(opcode);
    // Probe opcodes return from this switch, so they appear in eventOrder but not in requests.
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
        // The copied block keeps the plug-in's raw pointers, so the MIDI messages and output
        // samples are copied out while the call lasts.
        const auto& block = *static_cast<const ProcessBlock*>(ptr);
        ProcessReport report{effect, block, {}, {}, static_cast<uint64_t>(readFpControl())};
        report.midi.assign(block.midiEvents, block.midiEvents + block.numMidiEvents);
        for (int32_t c = 0; c < block.numOutputs; ++c) {
            const float* out = block.outputs[c];
            if (out != nullptr) {
                report.outputsAtStart.emplace_back(out, out + block.numSamples);
            } else {
                // An empty entry keeps the index equal to the channel: with 64 samples and a null
                // second output, the sizes are 64 and 0.
                report.outputsAtStart.emplace_back();
            }
        }
        processes.push_back(std::move(report));
        return 0;
    }
    default:
        break;
    }
    requests.push_back({effect, opcode, index, value, opt});
    switch (opcode) {
    case vst2::audioMasterVersion:
        return versionAnswer;
    case vst2::audioMasterGetTime:
        return answerTime ? reinterpret_cast<intptr_t>(&timeInfo) : 0;
    case vst2::audioMasterProcessEvents: {
        const auto* events = static_cast<const vst2::VstEvents*>(ptr);
        const auto* pointers = reinterpret_cast<vst2::VstEvent* const*>(
            reinterpret_cast<const char*>(events) + offsetof(vst2::VstEvents, events));
        std::vector<vst2::VstMidiEvent> list;
        for (int32_t i = 0; i < events->numEvents; ++i) {
            // Copied by value, as the plug-in may reuse its events after the call.
            list.push_back(*reinterpret_cast<const vst2::VstMidiEvent*>(pointers[i]));
        }
        midiOutput.push_back(std::move(list));
        return 1;
    }
    default:
        return 0;
    }
}

AudioBuffers::AudioBuffers(int32_t channels, int32_t frames, float fill)
    : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), fill)) {
    // The addresses are taken once data has its final size; resizing a channel later would leave
    // its pointer stale.
    for (auto& channel : data) {
        pointers.push_back(channel.data());
    }
}

} // namespace qvx::testing
