// The VST 3 edition's component. One object answers IComponent, IAudioProcessor,
// IEditController, IUnitInfo and IProcessContextRequirements; each interface is a Face whose
// function table forwards to one member function per call. Parameter ids are the plug-in's
// parameter indices, plus one program-change parameter when it has programs. The host's
// values reach the plug-in's value cells directly from the controller and, on the audio
// thread, from the processor's input changes; what the plug-in reports (its meters, and every
// value after a reset such as a program change) goes back as output changes. The component
// never asks the host to restart it: a host that loads a program reads the new values from
// those output changes and from the controller.
#include "formats/vst3/Component.h"

#include "formats/vst3/ComponentObject.h"
#include "formats/vst3/Text.h"

#include <cmath>
#include <cstring>
#include <new>

namespace qvx::vst3 {
namespace {

// ---- Streams ---------------------------------------------------------------------------

// Reads the rest of a host stream into bytes (capacity of them); false on a read error or
// when the stream holds more than fits, which is then no state of the plug-in.
bool readStream(v3_bstream** stream, uint8_t* bytes, size_t capacity, size_t& size) {
    // Counts the bytes stored so far. The caller may use it only after a true result; on failure
    // bytes may already be partly overwritten.
    size = 0;
    // A host may deliver less than asked for, so one read proves nothing about the end. Only a
    // read that succeeds with zero bytes ends the loop well.
    for (;;) {
        // One byte beyond the capacity tells a full buffer from a longer stream.
        uint8_t probe = 0;
        // With a capacity of 8 and a stream of 8 bytes, the first read fills the buffer, the
        // second aims one byte at probe, gets none and the result is true. With 9 bytes that
        // second read gets one and the stream is refused.
        uint8_t* const into = size < capacity ? bytes + size : &probe;
        const size_t room = size < capacity ? capacity - size : 1;
        int32_t got = 0;
        const v3_result rc =
            v3_cpp_obj(stream)->read(stream, into, static_cast<int32_t>(room), &got);
        // A count above room would push size past the capacity, and capacity - size would then
        // wrap round to a huge number, so the host's count is checked before it is used.
        if (rc != V3_OK || got < 0 || static_cast<size_t>(got) > room) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        // A byte arrived although the buffer was already full; it went into probe and the stream
        // is too long.
        if (size >= capacity) {
            return false;
        }
        size += static_cast<size_t>(got);
    }
}

// Repeats the write until the host has taken everything, since a stream may accept only part of a
// request. An empty chunk writes nothing and counts as success.
bool writeStream(v3_bstream** stream, const uint8_t* data, size_t size) {
    while (size > 0) {
        // The interface counts in int32_t, so a larger rest goes out in pieces of at most
        // 0x40000000 bytes, which stay positive in that type.
        const int32_t part = size > 0x40000000u ? 0x40000000 : static_cast<int32_t>(size);
        int32_t written = 0;
        const v3_result rc =
            v3_cpp_obj(stream)->write(stream, const_cast<uint8_t*>(data), part, &written);
        // Zero bytes written would make the loop run forever, and more than part would wrap the
        // unsigned size, so both count as failure.
        if (rc != V3_OK || written <= 0 || written > part) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Compares with exact zero, so the faintest signal counts as sound, NaN does too, and negative
// zero is silence. It returns at the first sounding sample, so only a silent block is scanned
// whole. For silence process sets one bit per channel: two channels give (1 << 2) - 1 = 3.
bool silent(float* const* channels, int32_t channelCount, int32_t frames) {
    for (int32_t c = 0; c < channelCount; ++c) {
        for (int32_t n = 0; n < frames; ++n) {
            if (channels[c][n] != 0.0f) {
                return false;
            }
        }
    }
    return true;
}
// ---- Function tables ---------------------------------------------------------------------

v3_result V3_API queryInterface(void* self, const v3_tuid iid, void** object) {
    // The self pointer is the face the host called through, not the component. of() leads from it
    // to the component, which is why the same functions serve all the faces.
    return of(self).queryInterface(iid, object);
}
uint32_t V3_API ref(void* self) {
    return of(self).ref();
}
uint32_t V3_API unref(void* self) {
    return of(self).unref();
}
// The host context handed in is dropped, in line with a component that makes no requests of its
// host.
v3_result V3_API initialize(void* self, v3_funknown**) {
    return of(self).initialize();
}
v3_result V3_API terminate(void* self) {
    return of(self).terminate();
}

// Shared by all five tables, so references taken through one interface and released through
// another change the same count.
constexpr v3_funknown kUnknown = {&queryInterface, &ref, &unref};
// Both the component and the controller table carry these entries, so a host that sets up both
// interfaces can reach initialize and terminate on this one object more than once.
constexpr v3_plugin_base kPluginBase = {&initialize, &terminate};

// The tables are filled by position: each lambda must stand where the interface declares its
// function. Swapping two with the same signature would compile and call the wrong one.
const v3_component_cpp kComponentTable = {
    kUnknown,
    kPluginBase,
    {
        // get_controller_class_id: the controller is this object.
        [](void*, v3_tuid) -> v3_result { return V3_FALSE; },
        [](void*, int32_t) -> v3_result { return V3_NOT_IMPLEMENTED; }, // set_io_mode
        [](void* self, int32_t type, int32_t direction) {
            return of(self).busCount(type, direction);
        },
        [](void* self, int32_t type, int32_t direction, int32_t index, v3_bus_info* info) {
            return of(self).busInfo(type, direction, index, info);
        },
        [](void*, v3_routing_info*, v3_routing_info*) -> v3_result { return V3_FALSE; },
        [](void* self, int32_t type, int32_t direction, int32_t index, v3_bool) {
            // The requested on or off state is left out; the call only checks that the bus exists.
            return of(self).activateBus(type, direction, index);
        },
        [](void* self, v3_bool state) { return of(self).setActive(state); },
        [](void* self, v3_bstream** stream) { return of(self).loadState(stream); },
        [](void* self, v3_bstream** stream) { return of(self).saveState(stream); },
    },
};

// The sample size query accepts 32-bit samples only, and setupProcessing and process refuse any
// other size, so the three have to change together.
const v3_audio_processor_cpp kProcessorTable = {
    kUnknown,
    {
        [](void* self, v3_speaker_arrangement* inputs, int32_t numInputs,
           v3_speaker_arrangement* outputs, int32_t numOutputs) {
            return of(self).setBusArrangements(inputs, numInputs, outputs, numOutputs);
        },
        [](void* self, int32_t direction, int32_t index, v3_speaker_arrangement* arrangement) {
            return of(self).busArrangement(direction, index, arrangement);
        },
        [](void*, int32_t size) -> v3_result { return size == V3_SAMPLE_32 ? V3_OK : V3_FALSE; },
        [](void* self) { return of(self).latency(); },
        [](void* self, v3_process_setup* setup) { return of(self).setupProcessing(setup); },
        [](void*, v3_bool) -> v3_result { return V3_OK; }, // set_processing
        [](void* self, v3_process_data* data) { return of(self).process(data); },
        [](void* self) { return of(self).tail(); },
    },
};

// The component's state arrives here through the same loadState that the component table uses, so
// a host that gives it to both interfaces loads the same values twice. The controller's own state
// is a separate, smaller record.
const v3_edit_controller_cpp kControllerTable = {
    kUnknown,
    kPluginBase,
    {
        // set_component_state: the component's state is the plug-in's own.
        [](void* self, v3_bstream** stream) { return of(self).loadState(stream); },
        [](void* self, v3_bstream** stream) { return of(self).loadControllerState(stream); },
        [](void* self, v3_bstream** stream) { return of(self).saveControllerState(stream); },
        [](void* self) { return of(self).parameterCount(); },
        [](void* self, int32_t index, v3_param_info* info) {
            return of(self).parameterInfo(index, info);
        },
        [](void* self, v3_param_id id, double value, v3_str_128 text) {
            return of(self).textForValue(id, value, text);
        },
        [](void* self, v3_param_id id, int16_t* text, double* value) {
            return of(self).valueForText(id, text, value);
        },
        [](void* self, v3_param_id id, double value) { return of(self).toPlain(id, value); },
        [](void* self, v3_param_id id, double plain) { return of(self).toNormalized(id, plain); },
        [](void* self, v3_param_id id) { return of(self).value(id); },
        [](void* self, v3_param_id id, double value) { return of(self).setValue(id, value); },
        // set_component_handler: the component never calls its host back.
        [](void*, v3_component_handler**) -> v3_result { return V3_OK; },
        [](void*, const char*) -> v3_plugin_view** { return nullptr; }, // no editor
    },
};

// Reports a single unit, the root, and accepts only that one as the selection. Program attributes,
// pitch names and units by bus are answered with false.
const v3_unit_information_cpp kUnitTable = {
    kUnknown,
    {
        [](void*) -> int32_t { return 1; },
        [](void* self, int32_t index, v3_unit_info* info) {
            return of(self).unitInfo(index, info);
        },
        [](void* self) { return of(self).programListCount(); },
        [](void* self, int32_t index, v3_program_list_info* info) {
            return of(self).programListInfo(index, info);
        },
        [](void* self, int32_t listId, int32_t index, v3_str_128 name) {
            return of(self).programName(listId, index, name);
        },
        [](void*, int32_t, int32_t, const char*, v3_str_128) -> v3_result { return V3_FALSE; },
        [](void*, int32_t, int32_t) -> v3_result { return V3_FALSE; },
        [](void*, int32_t, int32_t, int16_t, v3_str_128) -> v3_result { return V3_FALSE; },
        [](void*) -> int32_t { return kRootUnitId; },
        [](void*, int32_t id) -> v3_result { return id == kRootUnitId ? V3_OK : V3_FALSE; },
        [](void*, int32_t, int32_t, int32_t, int32_t, int32_t*) -> v3_result { return V3_FALSE; },
        [](void*, int32_t, int32_t, v3_bstream**) -> v3_result { return V3_NOT_IMPLEMENTED; },
    },
};

// Zero only says that no field is demanded; readTransport still passes on whatever context the
// host supplies.
const v3_process_context_requirements_cpp kRequirementsTable = {
    kUnknown,
    // The plug-in needs nothing of the host's transport.
    {[](void*) -> uint32_t { return 0; }},
};

} // namespace

// ---- FUnknown ----------------------------------------------------------------------------

Component::Component()
    : componentFace{&kComponentTable, this}, processorFace{&kProcessorTable, this},
      controllerFace{&kControllerTable, this}, unitFace{&kUnitTable, this}, requirementsFace{
                                                                                &kRequirementsTable,
                                                                                this} {}

// Clears the host's pointer before looking at the id, so every failure after that leaves null
// there and not an old value.
v3_result Component::queryInterface(const v3_tuid iid, void** object) {
    if (object == nullptr) {
        return V3_INVALID_ARG;
    }
    *object = nullptr;
    if (iid == nullptr) {
        return V3_INVALID_ARG;
    }
    ComponentFace* face = nullptr;
    // The base interfaces are answered with the component face whichever face was asked. A host
    // may compare FUnknown pointers to tell whether two interfaces belong to one object, so this
    // must remain one fixed address.
    if (sameId(iid, v3_funknown_iid) || sameId(iid, v3_plugin_base_iid) ||
        sameId(iid, v3_component_iid)) {
        face = &componentFace;
    } else if (sameId(iid, v3_audio_processor_iid)) {
        face = &processorFace;
    } else if (sameId(iid, v3_edit_controller_iid)) {
        face = &controllerFace;
    } else if (sameId(iid, v3_unit_information_iid)) {
        face = &unitFace;
    } else if (sameId(iid, v3_process_context_requirements_iid)) {
        face = &requirementsFace;
    }
    if (face == nullptr) {
        return V3_NO_INTERFACE;
    }
    // The pointer handed out carries a reference of its own, which the host gives back with unref.
    ref();
    *object = face;
    return V3_OK;
}

// Gives back one reference and destroys the component with the last one. fetch_sub returns the
// count before the subtraction, hence the extra - 1: a count of 1 gives 0 here. The acquire and
// release order lets the thread that deletes see what the other threads wrote before they let go.
uint32_t Component::unref() {
    const uint32_t left = refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
    }
    // Reads the local copy, because after the deletion no member may be touched.
    return left;
}

// ---- IComponent --------------------------------------------------------------------------

int32_t Component::busCount(int32_t mediaType, int32_t direction) const {
    // One audio bus each way; event buses and unknown directions give 0. The other bus functions
    // use this count as their check of the arguments.
    const bool known = direction == V3_INPUT || direction == V3_OUTPUT;
    return mediaType == V3_AUDIO && known ? 1 : 0;
}

v3_result Component::busInfo(int32_t mediaType, int32_t direction, int32_t index,
                             v3_bus_info* info) {
    if (info == nullptr || busCount(mediaType, direction) == 0 || index != 0) {
        return V3_INVALID_ARG;
    }
    // Clears the whole record first, so no field reaches the host with leftover contents.
    std::memset(info, 0, sizeof *info);
    info->media_type = V3_AUDIO;
    info->direction = direction;
    info->channel_count = channels;
    toUtf16(info->bus_name, 128, direction == V3_INPUT ? "Input" : "Output");
    info->bus_type = V3_MAIN;
    info->flags = V3_DEFAULT_ACTIVE;
    return V3_OK;
}

// Changes nothing: the bus is described as active by default and process works with it regardless
// of this call.
v3_result Component::activateBus(int32_t mediaType, int32_t direction, int32_t index) const {
    return busCount(mediaType, direction) > 0 && index == 0 ? V3_OK : V3_INVALID_ARG;
}

// Only the step from off to on starts the plug-in. A second activation in a row does not reset a
// sounding plug-in, and switching off merely clears the flag, after which process refuses blocks
// and setupProcessing is allowed again.
v3_result Component::setActive(v3_bool state) {
    if (state != 0 && !active) {
        // Prepares for a new rate or block size and starts again from silence.
        plugin->activate();
    }
    active = state != 0;
    return V3_OK;
}

// Reached from the component interface and from the controller interface.
v3_result Component::loadState(v3_bstream** stream) {
    if (stream == nullptr || *stream == nullptr) {
        return V3_INVALID_ARG;
    }
    size_t size = 0;
    // Collects the complete stream in the member buffer first, so a read error or an oversized
    // stream is refused before the plug-in sees any of it. Each load overwrites that buffer.
    if (!readStream(stream, stateBytes, sizeof stateBytes, size)) {
        return V3_FALSE;
    }
    return plugin->loadState(stateBytes, size) ? V3_OK : V3_FALSE;
}

v3_result Component::saveState(v3_bstream** stream) {
    if (stream == nullptr || *stream == nullptr) {
        return V3_INVALID_ARG;
    }
    const StateChunk chunk = plugin->saveState();
    return writeStream(stream, chunk.data, chunk.size) ? V3_OK : V3_FALSE;
}

// The controller's state: "QVXC", then the index of the program the host shows (u32,
// little-endian). The values are the component's state; a host that restores both in either
// order shows the program it showed when it saved, with the values it saved.
constexpr uint8_t kControllerMagic[4] = {'Q', 'V', 'X', 'C'};
// Four bytes of mark and four of index.
constexpr size_t kControllerStateSize = 8;

// Program 3 is stored as 'Q', 'V', 'X', 'C', 3, 0, 0, 0. The local buffer is exactly this long, so
// readStream itself refuses longer streams.
v3_result Component::loadControllerState(v3_bstream** stream) {
    if (stream == nullptr || *stream == nullptr) {
        return V3_INVALID_ARG;
    }
    uint8_t bytes[kControllerStateSize] = {};
    size_t size = 0;
    if (!readStream(stream, bytes, sizeof bytes, size)) {
        return V3_FALSE;
    }
    if (size == 0) {
        return V3_OK; // saved by an edition that kept no controller state: nothing to restore
    }
    // Worked out before the size is checked; a short stream leaves zeros in the missing bytes, and
    // the number is not used unless all eight arrived.
    const uint32_t index =
        static_cast<uint32_t>(bytes[4]) | (static_cast<uint32_t>(bytes[5]) << 8) |
        (static_cast<uint32_t>(bytes[6]) << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
    // Compares the index as unsigned, so a stored value with the top bit set is a large number and
    // is refused, instead of becoming a negative index.
    if (size != kControllerStateSize || std::memcmp(bytes, kControllerMagic, 4) != 0 ||
        index >= static_cast<uint32_t>(plugin->numPrograms())) {
        return V3_FALSE;
    }
    plugin->restoreProgramIndex(static_cast<int32_t>(index));
    return V3_OK;
}

// Writes the index byte by byte, so the result does not depend on the machine's byte order.
// Program 258 becomes 2, 1, 0, 0.
v3_result Component::saveControllerState(v3_bstream** stream) {
    if (stream == nullptr || *stream == nullptr) {
        return V3_INVALID_ARG;
    }
    const auto index = static_cast<uint32_t>(plugin->currentProgram());
    const uint8_t bytes[kControllerStateSize] = {kControllerMagic[0],
                                                 kControllerMagic[1],
                                                 kControllerMagic[2],
                                                 kControllerMagic[3],
                                                 static_cast<uint8_t>(index),
                                                 static_cast<uint8_t>(index >> 8),
                                                 static_cast<uint8_t>(index >> 16),
                                                 static_cast<uint8_t>(index >> 24)};
    return writeStream(stream, bytes, sizeof bytes) ? V3_OK : V3_FALSE;
}

// ---- IAudioProcessor ---------------------------------------------------------------------

v3_result Component::setBusArrangements(const v3_speaker_arrangement* inputs, int32_t numInputs,
                                        const v3_speaker_arrangement* outputs,
                                        int32_t numOutputs) const {
    // A null array is accepted when its count is zero, as there is nothing to read from it.
    if ((numInputs > 0 && inputs == nullptr) || (numOutputs > 0 && outputs == nullptr)) {
        return V3_INVALID_ARG;
    }
    // The counts are tested first, so an array is read only when it has its one entry. Only the
    // component's own arrangement on both sides is accepted; after a refusal the host can ask
    // busArrangement for it.
    const bool own = numInputs == 1 && numOutputs == 1 && inputs[0] == arrangement() &&
                     outputs[0] == arrangement();
    return own ? V3_OK : V3_FALSE;
}

v3_result Component::busArrangement(int32_t direction, int32_t index,
                                    v3_speaker_arrangement* arrangement) const {
    // The out parameter hides the member function of the same name, which is why the call below
    // goes through this.
    if (arrangement == nullptr || busCount(V3_AUDIO, direction) == 0 || index != 0) {
        return V3_INVALID_ARG;
    }
    *arrangement = this->arrangement();
    return V3_OK;
}

// Checks everything before it changes anything, so a refused setup leaves the earlier one in
// force. The rate test is written as a negation because NaN fails every comparison and is refused
// along with zero and negative rates; infinity passes it and needs the separate test.
v3_result Component::setupProcessing(const v3_process_setup* setup) {
    if (setup == nullptr) {
        return V3_INVALID_ARG;
    }
    // The rate and block size change only while the plug-in is switched off.
    if (active || setup->symbolic_sample_size != V3_SAMPLE_32 || !(setup->sample_rate > 0.0) ||
        !std::isfinite(setup->sample_rate) || setup->max_block_size <= 0) {
        return V3_FALSE;
    }
    plugin->setSampleRate(setup->sample_rate);
    plugin->setMaxBlockSize(setup->max_block_size);
    // Lets process accept blocks. The working order is setupProcessing, then setActive, then
    // process, so that activation prepares for the rate and block size just given.
    setUp = true;
    return V3_OK;
}

// Audio thread: allocates nothing, takes no lock, makes no system call.
v3_result Component::process(v3_process_data* data) {
    if (data == nullptr) {
        return V3_INVALID_ARG;
    }
    if (!active || !setUp || data->symbolic_sample_size != V3_SAMPLE_32) {
        return V3_FALSE;
    }
    // Comes before the checks of the buffers, because a host may send parameter changes in a call
    // without frames or buses.
    applyInputChanges(data->input_params);
    const int32_t frames = data->nframes;
    if (frames == 0) {
        return V3_OK; // a flush: parameters only
    }
    // A real block needs at least one bus each way. Further buses are ignored.
    if (frames < 0 || data->num_input_buses < 1 || data->num_output_buses < 1 ||
        data->inputs == nullptr || data->outputs == nullptr) {
        return V3_INVALID_ARG;
    }
    v3_audio_bus_buffers& in = data->inputs[0];
    v3_audio_bus_buffers& out = data->outputs[0];
    // The channel count must match exactly, since the loops here and the plug-in index channels up
    // to channels - 1.
    if (in.num_channels != channels || out.num_channels != channels ||
        in.channel_buffers_32 == nullptr || out.channel_buffers_32 == nullptr) {
        return V3_INVALID_ARG;
    }
    // Looks at each channel pointer before the block starts, so a bad one is refused before any
    // output is written.
    for (int32_t c = 0; c < channels; ++c) {
        if (in.channel_buffers_32[c] == nullptr || out.channel_buffers_32[c] == nullptr) {
            return V3_INVALID_ARG;
        }
    }

    // Both pointers are lent by the host for this call only. They are kept in members so that
    // parameterReported and readTransport, when called while the block runs, can reach them.
    outputChanges = data->output_params;
    context = data->ctx;
    plugin->runBlock(in.channel_buffers_32, out.channel_buffers_32, frames);
    // Cleared at once, so a later report or transport query finds null and does nothing instead of
    // using the host's old objects.
    outputChanges = nullptr;
    context = nullptr;
    // Asleep, the plug-in writes zeros: the host may skip what follows.
    out.channel_silence_bitset =
        silent(out.channel_buffers_32, channels, frames) ? (uint64_t{1} << channels) - 1 : 0u;
    return V3_OK;
}

// Hands the plug-in at most one value per queue before the block runs. A missing list simply means
// no changes.
void Component::applyInputChanges(v3_param_changes** changes) {
    if (changes == nullptr || *changes == nullptr) {
        return;
    }
    const int32_t count = v3_cpp_obj(changes)->get_param_count(changes);
    for (int32_t i = 0; i < count; ++i) {
        v3_param_value_queue** queue = v3_cpp_obj(changes)->get_param_data(changes, i);
        // A missing queue is skipped and the remaining ones still apply.
        if (queue == nullptr || *queue == nullptr) {
            continue;
        }
        // With three points in a block, index 2 is read and the first two are passed over. The
        // offset is fetched because the call demands a place for it, and is then unused. A queue
        // without points, or one whose read fails, leaves the parameter as it was.
        const int32_t points = v3_cpp_obj(queue)->get_point_count(queue);
        int32_t offset = 0;
        double value = 0.0;
        // The block runs with each parameter's last value of the block.
        if (points > 0 &&
            v3_cpp_obj(queue)->get_point(queue, points - 1, &offset, &value) == V3_OK) {
            applyHostValue(v3_cpp_obj(queue)->get_param_id(queue), value);
        }
    }
}

// Uses the index directly as the parameter id. Outside a block, or when the host supplies no
// output list, the report is dropped.
void Component::parameterReported(int32_t index, float normalized) {
    v3_param_changes** changes = outputChanges;
    if (changes == nullptr || *changes == nullptr) {
        return;
    }
    v3_param_id id = static_cast<v3_param_id>(index);
    int32_t queueIndex = 0;
    // The host returns the queue to write to and may return null, in which case this report is
    // lost and the block goes on.
    v3_param_value_queue** queue = v3_cpp_obj(changes)->add_param_data(changes, &id, &queueIndex);
    if (queue != nullptr && *queue != nullptr) {
        int32_t pointIndex = 0;
        // The point is placed at offset 0, the start of the block. The value first goes through
        // the parameter's hostNormalized, so index must be one the plug-in has.
        v3_cpp_obj(queue)->add_point(queue, 0, plugin->parameter(index).hostNormalized(normalized),
                                     &pointIndex);
    }
}

// Fills the block from the context process stored. Without one the block keeps its defaults and
// hasTimeInfo is not set.
void Component::readTransport(ProcessBlock& block) {
    const v3_process_context* ctx = context;
    if (ctx == nullptr) {
        return;
    }
    block.hasTimeInfo = true;
    block.isPlaying = (ctx->state & V3_PROCESS_CTX_PLAYING) != 0;
    block.isRecording = (ctx->state & V3_PROCESS_CTX_RECORDING) != 0;
    block.isCycleActive = (ctx->state & V3_PROCESS_CTX_CYCLE_ACTIVE) != 0;
    // The position in samples has no validity bit in the context and is always copied.
    block.samplePos = static_cast<double>(ctx->project_time_in_samples);
    // The valid flags are only ever set to true here, never to false, so the block has to arrive
    // with them cleared. Values without their state bit stay as they were.
    if ((ctx->state & V3_PROCESS_CTX_TEMPO_VALID) != 0) {
        block.tempoValid = true;
        block.tempo = ctx->bpm;
    }
    if ((ctx->state & V3_PROCESS_CTX_PROJECT_TIME_VALID) != 0) {
        block.ppqPosValid = true;
        block.ppqPos = ctx->project_time_quarters;
    }
    if ((ctx->state & V3_PROCESS_CTX_BAR_POSITION_VALID) != 0) {
        block.barStartPos = ctx->bar_position_quarters;
    }
    if ((ctx->state & V3_PROCESS_CTX_CYCLE_VALID) != 0) {
        block.cycleStartPos = ctx->cycle_start_quarters;
        block.cycleEndPos = ctx->cycle_end_quarters;
    }
    // Numerator and denominator share one bit, so they are taken together or not at all.
    if ((ctx->state & V3_PROCESS_CTX_TIME_SIG_VALID) != 0) {
        block.timeSigNumerator = ctx->time_sig_numerator;
        block.timeSigDenominator = ctx->time_sig_denom;
    }
}

// Builds a component and hands the host the interface it asked for. While it works, the function
// holds a reference of its own and gives it back through unref on each path after construction, so
// no path deletes directly.
v3_result createComponent(const PluginEntry& entry, const v3_tuid iid, void** object) {
    if (object == nullptr) {
        return V3_INVALID_ARG;
    }
    *object = nullptr;
    auto* component = new (std::nothrow) Component();
    if (component == nullptr) {
        return V3_NOMEM;
    }
    // Any failure to create the plug-in is reported as lack of memory; this unref destroys the
    // half-built component.
    if (!component->create(entry)) {
        component->unref();
        return V3_NOMEM;
    }
    // On success the host's reference is added to the function's own, and one remains after the
    // unref below. For an unknown interface id none is added, object stays null, the unref
    // destroys the component and the host receives V3_NO_INTERFACE.
    const v3_result rc = component->queryInterface(iid, object);
    component->unref(); // the host's reference, when it got one, keeps it
    return rc;
}

} // namespace qvx::vst3
