/*
 * Implements the host side of CLAP's input and output event lists. Each C struct carries the
 * owning object in ctx, which the static callbacks cast back to reach the stored events. Input
 * events are handed out in the order they were added, with no sorting, so the caller adds them by
 * ascending time.
 */
#include "clap/Events.h"

#include <cstring>

namespace claphost {

InputEvents::InputEvents() {
    list_.ctx = this;
    list_.size = &InputEvents::size;
    list_.get = &InputEvents::get;
}

bool InputEvents::addValue(clap_id id, double value, uint32_t time) {
    clap_event_param_value_t event{};
    event.header.size = sizeof event;
    event.header.time = time;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.param_id = id;
    // In CLAP -1 is the wildcard, so the value addresses the parameter as a whole and not one
    // note, port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return add(&event.header);
}

bool InputEvents::add(const clap_event_header_t* header) {
    if (count_ >= kCapacity || header->size > kMaxEventBytes) {
        return false;
    }
    std::memcpy(events_[count_++], header, header->size);
    return true;
}

uint32_t InputEvents::size(const clap_input_events_t* list) {
    return static_cast<const InputEvents*>(list->ctx)->count_;
}

const clap_event_header_t* InputEvents::get(const clap_input_events_t* list, uint32_t index) {
    const auto* self = static_cast<const InputEvents*>(list->ctx);
    if (index >= self->count_) {
        return nullptr;
    }
    return reinterpret_cast<const clap_event_header_t*>(self->events_[index]);
}

OutputEvents::OutputEvents() {
    list_.ctx = this;
    list_.try_push = &OutputEvents::tryPush;
}

bool OutputEvents::tryPush(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto* self = static_cast<OutputEvents*>(list->ctx);
    if (event == nullptr) {
        return false;
    }
    // The size test keeps the memcpy below from reading past a short event. What is not stored is
    // still answered with true, so the plug-in sees it as accepted.
    if (event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->type != CLAP_EVENT_PARAM_VALUE ||
        event->size < sizeof(clap_event_param_value_t) || self->count_ >= kCapacity) {
        ++self->others_;
        return true;
    }
    std::memcpy(&self->values_[self->count_++], event, sizeof(clap_event_param_value_t));
    return true;
}

} // namespace claphost
