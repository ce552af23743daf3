#include "vst2/Host.h"

#include <atomic>
#include <cstddef>

namespace vst2host {
namespace {

// The host that answers records carrying no host in their user field: the one whose entry
// point call is under way (its record does not exist yet), or the process's one host.
std::atomic<Host*> unboundHost{nullptr};

} // namespace

Host::Host(Binding binding) : binding_(binding) {
    if (binding_ == Binding::Process) {
        previous_ = unboundHost.exchange(this);
    }
}

Host::~Host() {
    if (binding_ == Binding::Process) {
        unboundHost.store(previous_);
    }
}

vst2::AEffect* Host::create(EntryPoint entry) {
    Host* const before = unboundHost.exchange(this);
    vst2::AEffect* effect = entry(&Host::callback);
    unboundHost.store(before);
    if (effect != nullptr && binding_ == Binding::UserField) {
        effect->user = this;
    }
    return effect;
}

intptr_t Host::callback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                        void* ptr, float opt) {
    Host* host = effect != nullptr && effect->user != nullptr ? static_cast<Host*>(effect->user)
                                                              : unboundHost.load();
    return host != nullptr ? host->answer({effect, opcode, index, value, ptr, opt}) : 0;
}

std::optional<intptr_t> Host::onRequest(const Request&) {
    return std::nullopt;
}

intptr_t Host::answer(const Request& request) {
    if (const std::optional<intptr_t> own = onRequest(request)) {
        return *own;
    }
    switch (request.opcode) {
    case vst2::audioMasterVersion:
        return versionAnswer;
    case vst2::audioMasterGetTime:
        return answerTime ? reinterpret_cast<intptr_t>(&timeInfo) : 0;
    default:
        return 0;
    }
}

vst2::VstEvent* const* eventsOf(const vst2::VstEvents& list) {
    // The pointer array is declared with two entries and runs on for numEvents; reading it
    // from its offset keeps the compiler from bounding it by the declaration.
    return reinterpret_cast<vst2::VstEvent* const*>(reinterpret_cast<const char*>(&list) +
                                                    offsetof(vst2::VstEvents, events));
}

} // namespace vst2host
