#include "TestHost.h"

#include "framework/FloatingPointMode.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace qvx::testing {
namespace {

// The live test hosts, which the probe sink searches for the plug-in that probed.
std::mutex hostsMutex;
std::vector<TestHost*> liveHosts;

} // namespace

TestHost::TestHost() : vst2host::Host(Binding::Process) {
    const std::lock_guard<std::mutex> lock(hostsMutex);
    liveHosts.push_back(this);
}

TestHost::~TestHost() {
    for (std::unique_ptr<vst2host::Instance>& instance : open_) {
        instance.reset();
    }
    const std::lock_guard<std::mutex> lock(hostsMutex);
    liveHosts.erase(std::remove(liveHosts.begin(), liveHosts.end(), this), liveHosts.end());
}

void TestHost::receiveProbe(const void* plugin, int32_t probe, intptr_t value, void* ptr) {
    TestHost* host = nullptr;
    vst2::AEffect* effect = nullptr;
    {
        const std::lock_guard<std::mutex> lock(hostsMutex);
        for (TestHost* candidate : liveHosts) {
            for (const auto& [object, record] : candidate->objects_) {
                if (object == plugin) {
                    host = candidate;
                    effect = record;
                }
            }
        }
    }
    if (host != nullptr) {
        host->recordProbe(effect, probe, value, ptr);
    }
}

vst2::AEffect* TestHost::open(const vst2host::Library& library, bool withCallback) {
    if (library.entry() == nullptr) {
        return nullptr;
    }
    if (void* set = library.symbol(kSetProbeSinkSymbol)) {
        reinterpret_cast<SetProbeSink>(set)(&TestHost::receiveProbe);
    }
    auto instance =
        std::make_unique<vst2host::Instance>(library.entry(), withCallback ? this : nullptr);
    vst2::AEffect* effect = instance->effect();
    if (effect != nullptr) {
        open_.push_back(std::move(instance));
        const std::lock_guard<std::mutex> lock(hostsMutex);
        // An object of a closed record may share its address with a new one: the new wins.
        for (TestHost* host : liveHosts) {
            auto& objects = host->objects_;
            objects.erase(std::remove_if(objects.begin(), objects.end(),
                                         [&](const auto& o) { return o.first == effect->object; }),
                          objects.end());
        }
        objects_.emplace_back(effect->object, effect);
    }
    return effect;
}

intptr_t TestHost::close(vst2::AEffect* effect) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if ((*it)->effect() == effect) {
            const intptr_t answer = (*it)->close();
            open_.erase(it);
            return answer;
        }
    }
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

void TestHost::clearRecords() {
    requests.clear();
    prepares.clear();
    resets = 0;
    processes.clear();
    midiOutput.clear();
    eventOrder.clear();
}

void TestHost::recordProbe(vst2::AEffect* effect, int32_t probe, intptr_t value, void* ptr) {
    eventOrder.push_back(probe);
    switch (probe) {
    case kProbePrepare: {
        const auto* report = static_cast<const PrepareReport*>(ptr);
        prepares.push_back({effect, report->sampleRate, report->maxBlockSize});
        break;
    }
    case kProbeReset:
        ++resets;
        liveObjects = static_cast<int>(value);
        break;
    case kProbeDestroyed:
        liveObjects = static_cast<int>(value);
        break;
    case kProbeProcess: {
        const auto& block = *static_cast<const ProcessBlock*>(ptr);
        ProcessReport report{effect, block, {}, {}, static_cast<uint64_t>(readFpControl())};
        report.midi.assign(block.midiEvents, block.midiEvents + block.numMidiEvents);
        for (int32_t c = 0; c < block.numOutputs; ++c) {
            const float* out = block.outputs[c];
            if (out != nullptr) {
                report.outputsAtStart.emplace_back(out, out + block.numSamples);
            } else {
                report.outputsAtStart.emplace_back();
            }
        }
        processes.push_back(std::move(report));
        break;
    }
    default:
        break;
    }
}

std::optional<intptr_t> TestHost::onRequest(const vst2host::Request& request) {
    const int32_t opcode = request.opcode;
    void* const ptr = request.ptr;
    eventOrder.push_back(opcode);
    requests.push_back(request);
    switch (opcode) {
    case vst2::audioMasterProcessEvents: {
        const auto* events = static_cast<const vst2::VstEvents*>(ptr);
        vst2::VstEvent* const* pointers = vst2host::eventsOf(*events);
        std::vector<vst2::VstMidiEvent> list;
        for (int32_t i = 0; i < events->numEvents; ++i) {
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
    for (auto& channel : data) {
        pointers.push_back(channel.data());
    }
}

} // namespace qvx::testing
