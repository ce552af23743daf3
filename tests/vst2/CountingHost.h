// The host of the real-time and concurrency tests: the host library's answers
// to the version and the time (a fixed transport, which every block reads
// whole), and a count of the automation reports. It allocates nothing, takes
// no lock and may be called from any thread.
#pragma once

#include "formats/vst2/vst2.h"
#include "vst2/Host.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace qvx::testing {

class CountingHost : public vst2host::Host {
public:
    CountingHost(const vst2::VstTimeInfo& transport, int32_t parameters) : parameters_(parameters) {
        answerTime = true;
        timeInfo = transport;
    }

    std::atomic<int> automateRequests{0};
    std::atomic<int> badAutomateRequests{0}; // index or value out of range

protected:
    std::optional<intptr_t> onRequest(const vst2host::Request& request) override {
        if (request.opcode != vst2::audioMasterAutomate) {
            return std::nullopt;
        }
        automateRequests.fetch_add(1, std::memory_order_relaxed);
        if (request.index < 0 || request.index >= parameters_ ||
            !(request.opt >= 0.0f && request.opt <= 1.0f)) {
            badAutomateRequests.fetch_add(1, std::memory_order_relaxed);
        }
        return 0;
    }

private:
    int32_t parameters_;
};

} // namespace qvx::testing
