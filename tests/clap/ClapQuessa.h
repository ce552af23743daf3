// The CLAP edition as the tests drive it: its library loaded through the project's CLAP
// host, one instance activated, plain settings sent as parameter value events (the
// bypass switch inverted, as CLAP's bypass is), and the host's own view of the meters
// kept from the value events the plug-in sends after each block.
#pragma once

#include "clap/Instance.h"
#include "clap/Library.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quessa::testing {

class ClapQuessa {
    claphost::Library library_; // unloaded after the instance is destroyed

public:
    explicit ClapQuessa(const std::string& path = QUESSA_CLAP_LIBRARY) : library_(path) {
        if (!library_.error().empty()) {
            error = library_.error();
            return;
        }
        instance = std::make_unique<claphost::Instance>(library_);
        error = instance->problem();
    }

    bool ok() const { return instance != nullptr && error.empty(); }

    bool activate(double rate, uint32_t maxFrames = 4096) {
        return instance->activate(rate, 1, maxFrames) && instance->startProcessing();
    }

    // CLAP's value for a plain setting of parameter `index`.
    double clapValue(int32_t index, double plain) const {
        const auto info = instance->parameterInfo(static_cast<uint32_t>(index));
        if (info && (info->flags & CLAP_PARAM_IS_BYPASS) != 0) {
            return info->max_value + info->min_value - plain;
        }
        return plain;
    }

    // Queues a plain setting for the next block, at frame `time`.
    void set(int32_t index, double plain, uint32_t time = 0) {
        events.addValue(static_cast<clap_id>(index), clapValue(index, plain), time);
    }

    // One block with the queued settings; the meters the plug-in sends are noted.
    clap_process_status process(float** inputs, float** outputs, uint32_t frames) {
        out.clear();
        const clap_process_status status = instance->process(inputs, outputs, frames, events, out);
        events.clear();
        for (uint32_t i = 0; i < out.count(); ++i) {
            sentValues[out.value(i).param_id] = out.value(i).value;
        }
        return status;
    }

    // The plug-in's value of parameter `index`, plain.
    double plain(int32_t index) const {
        return clapValue(index, *instance->value(static_cast<clap_id>(index)));
    }

    std::string error;
    std::unique_ptr<claphost::Instance> instance; // destroyed before the library unloads
    claphost::InputEvents events;
    claphost::OutputEvents out;
    std::map<clap_id, double> sentValues; // the last value event per parameter
};

} // namespace quessa::testing
