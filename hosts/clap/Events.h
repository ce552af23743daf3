// The host's event lists for one process or flush call: parameter values going in, in
// time order, and whatever the plug-in sends back. Both hold their events in fixed
// storage, so handing events over allocates nothing.
#pragma once

#include "formats/clap/ClapAbi.h"

#include <cstddef>
#include <cstdint>

namespace claphost {

class InputEvents {
public:
    InputEvents();
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    static constexpr uint32_t kCapacity = 256;
    // Adds a parameter value at frame `time`; false when the list is full.
    bool addValue(clap_id id, double value, uint32_t time = 0);
    // Adds any event (copied whole, header->size bytes, at most kMaxEventBytes).
    bool add(const clap_event_header_t* header);
    void clear() { count_ = 0; }
    uint32_t count() const { return count_; }
    const clap_input_events_t* list() const { return &list_; }

    static constexpr size_t kMaxEventBytes = 64;

private:
    static uint32_t size(const clap_input_events_t* list);
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index);

    alignas(8) unsigned char events_[kCapacity][kMaxEventBytes] = {};
    uint32_t count_ = 0;
    clap_input_events_t list_{};
};

class OutputEvents {
public:
    OutputEvents();
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    static constexpr uint32_t kCapacity = 256;
    void clear() { count_ = 0; }
    uint32_t count() const { return count_; }
    // The parameter value events received, in order.
    const clap_event_param_value_t& value(uint32_t index) const { return values_[index]; }
    // Events of other kinds or spaces, and events beyond the capacity, are counted here.
    uint32_t others() const { return others_; }
    const clap_output_events_t* list() const { return &list_; }

private:
    static bool tryPush(const clap_output_events_t* list, const clap_event_header_t* event);

    clap_event_param_value_t values_[kCapacity] = {};
    uint32_t count_ = 0;
    uint32_t others_ = 0;
    clap_output_events_t list_{};
};

} // namespace claphost
