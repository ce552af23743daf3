// The VST 3 interfaces the edition implements and uses, from the C declarations in
// travesty (Debian's dpf-source), with checks on the layouts hosts rely on: every
// interface is a table of functions whose first three entries are FUnknown's, reached
// through the first pointer of the object the host holds. On Linux the interface ids are
// the plain byte sequence of their four 32-bit words, most significant byte first, and
// results are small numbers (kResultOk 0, kResultFalse 1, kInvalidArgument 2).
#pragma once

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/message.h>
#include <travesty/unit.h>

#include <cstddef>
#include <cstdint>

namespace qvx::vst3 {

constexpr size_t kPointer = sizeof(void*);

// Function tables: FUnknown's three entries, then each interface's own in order, with no
// room between them (so each part starts where hosts look for it).
static_assert(sizeof(v3_funknown) == 3 * kPointer);
static_assert(sizeof(v3_plugin_factory_cpp) == (3 + 4 + 1 + 2) * kPointer);
static_assert(sizeof(v3_plugin_factory) == 4 * kPointer);
static_assert(sizeof(v3_plugin_factory_2) == 1 * kPointer);
static_assert(sizeof(v3_plugin_factory_3) == 2 * kPointer);
static_assert(sizeof(v3_plugin_base) == 2 * kPointer);
static_assert(sizeof(v3_component_cpp) == (3 + 2 + 9) * kPointer);
static_assert(sizeof(v3_component) == 9 * kPointer);
static_assert(sizeof(v3_audio_processor_cpp) == (3 + 8) * kPointer);
static_assert(sizeof(v3_edit_controller_cpp) == (3 + 2 + 13) * kPointer);
static_assert(sizeof(v3_edit_controller) == 13 * kPointer);
static_assert(sizeof(v3_unit_information_cpp) == (3 + 12) * kPointer);
static_assert(sizeof(v3_process_context_requirements_cpp) == (3 + 1) * kPointer);
static_assert(sizeof(v3_bstream) == 4 * kPointer);
static_assert(sizeof(v3_param_changes) == 3 * kPointer);
static_assert(sizeof(v3_param_value_queue) == 4 * kPointer);

// Records exchanged with the host, in the natural alignment of each architecture.
static_assert(sizeof(v3_tuid) == 16);
static_assert(sizeof(v3_str_128) == 256);
static_assert(sizeof(v3_factory_info) == 64 + 256 + 128 + 4);
static_assert(sizeof(v3_class_info) == 16 + 4 + 32 + 64);
static_assert(offsetof(v3_class_info_2, sub_categories) == 16 + 4 + 32 + 64 + 4);
static_assert(sizeof(v3_class_info_2) == 16 + 4 + 32 + 64 + 4 + 128 + 3 * 64);
static_assert(sizeof(v3_class_info_3) == 16 + 4 + 32 + 128 + 4 + 128 + 3 * 128);
static_assert(offsetof(v3_param_info, step_count) == 4 + 3 * 256);
static_assert(offsetof(v3_param_info, default_normalised_value) == 4 + 3 * 256 + 4);
static_assert(sizeof(v3_param_info) == 4 + 3 * 256 + 4 + 8 + 4 + 4);
static_assert(offsetof(v3_bus_info, bus_name) == 12);
static_assert(sizeof(v3_bus_info) == 12 + 256 + 8);
static_assert(offsetof(v3_process_setup, sample_rate) == 16);
static_assert(offsetof(v3_audio_bus_buffers, channel_silence_bitset) == 8);
static_assert(sizeof(v3_audio_bus_buffers) == 16 + kPointer + (kPointer == 4 ? 4 : 0));
constexpr size_t kProcessDataPointers = kPointer == 8 ? 24 : 20;
static_assert(offsetof(v3_process_data, inputs) == kProcessDataPointers);
static_assert(offsetof(v3_process_data, ctx) == kProcessDataPointers + 6 * kPointer);
static_assert(offsetof(v3_process_context, sample_rate) == 8);
static_assert(offsetof(v3_process_context, bpm) == 8 + 8 * 8);
static_assert(sizeof(v3_unit_info) == 4 + 4 + 256 + 4);
static_assert(sizeof(v3_program_list_info) == 4 + 256 + 4);

// One interface of an object as the host holds it: the address of its function table,
// then the object that answers.
template <class Object> struct Face {
    const void* table;
    Object* owner;
};

template <class Object> Object& ownerOf(void* self) {
    return *static_cast<Face<Object>*>(self)->owner;
}

inline bool sameId(const v3_tuid a, const v3_tuid b) {
    return v3_tuid_match(a, b);
}

} // namespace qvx::vst3
