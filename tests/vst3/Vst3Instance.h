// A minimal VST 3 host for the tests: loads the edition's library, builds its one class
// through the factory and drives it as hosts do: setup, switch-on, processing with input
// parameter changes (each also set on the controller, as hosts keep both in step), output
// parameter changes collected per block, state through memory streams, and a component
// handler that counts what the plug-in asks of the host. Nothing here allocates while a
// block is processed.
#pragma once

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/unit.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quessa::testing {

// The host's side of an interface: the function table first, as the plug-in expects.
template <class Table> struct HostObject { const Table* table; };

inline v3_result V3_API hostQuery(void*, const v3_tuid, void** object) {
    *object = nullptr;
    return V3_NO_INTERFACE;
}
inline uint32_t V3_API hostRef(void*) {
    return 1;
}

// A stream over bytes in memory.
struct StreamTable {
    v3_funknown unknown;
    v3_bstream stream;
};

class Stream {
public:
    Stream() = default;
    explicit Stream(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    v3_bstream** get() { return reinterpret_cast<v3_bstream**>(&self_); }
    std::vector<uint8_t> bytes;
    size_t position = 0;

private:
    static Stream& of(void* self) { return *static_cast<Self*>(self)->owner; }
    static v3_result V3_API read(void* self, void* buffer, int32_t size, int32_t* done) {
        Stream& s = of(self);
        const size_t n = std::min(static_cast<size_t>(size < 0 ? 0 : size),
                                  s.bytes.size() - std::min(s.position, s.bytes.size()));
        if (n > 0) {
            std::memcpy(buffer, s.bytes.data() + s.position, n);
        }
        s.position += n;
        if (done != nullptr) {
            *done = static_cast<int32_t>(n);
        }
        return V3_OK;
    }
    static v3_result V3_API write(void* self, void* buffer, int32_t size, int32_t* done) {
        Stream& s = of(self);
        if (size < 0) {
            return V3_INVALID_ARG;
        }
        if (s.position + static_cast<size_t>(size) > s.bytes.size()) {
            s.bytes.resize(s.position + static_cast<size_t>(size));
        }
        if (size > 0) {
            std::memcpy(s.bytes.data() + s.position, buffer, static_cast<size_t>(size));
        }
        s.position += static_cast<size_t>(size);
        if (done != nullptr) {
            *done = size;
        }
        return V3_OK;
    }
    static v3_result V3_API seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
        Stream& s = of(self);
        const int64_t base = mode == V3_SEEK_CUR   ? static_cast<int64_t>(s.position)
                             : mode == V3_SEEK_END ? static_cast<int64_t>(s.bytes.size())
                                                   : 0;
        if (base + pos < 0) {
            return V3_INVALID_ARG;
        }
        s.position = static_cast<size_t>(base + pos);
        if (result != nullptr) {
            *result = static_cast<int64_t>(s.position);
        }
        return V3_OK;
    }
    static v3_result V3_API tell(void* self, int64_t* pos) {
        *pos = static_cast<int64_t>(of(self).position);
        return V3_OK;
    }
    static constexpr StreamTable kTable = {{&hostQuery, &hostRef, &hostRef},
                                           {&read, &write, &seek, &tell}};
    struct Self {
        const StreamTable* table;
        Stream* owner;
    } self_{&kTable, this};
};

// One parameter's points in one block (fixed storage).
class Queue {
public:
    static constexpr int32_t kMaxPoints = 16;
    v3_param_id id = 0;
    int32_t count = 0;
    int32_t offsets[kMaxPoints] = {};
    double values[kMaxPoints] = {};

    void* self() { return &self_; }

private:
    struct Table {
        v3_funknown unknown;
        v3_param_value_queue queue;
    };
    static Queue& of(void* self) { return *static_cast<Self*>(self)->owner; }
    static v3_param_id V3_API paramId(void* self) { return of(self).id; }
    static int32_t V3_API pointCount(void* self) { return of(self).count; }
    static v3_result V3_API point(void* self, int32_t index, int32_t* offset, double* value) {
        Queue& q = of(self);
        if (index < 0 || index >= q.count) {
            return V3_FALSE;
        }
        *offset = q.offsets[index];
        *value = q.values[index];
        return V3_OK;
    }
    static v3_result V3_API addPoint(void* self, int32_t offset, double value, int32_t* index) {
        Queue& q = of(self);
        if (q.count == kMaxPoints) {
            return V3_FALSE;
        }
        q.offsets[q.count] = offset;
        q.values[q.count] = value;
        *index = q.count++;
        return V3_OK;
    }
    static constexpr Table kTable = {{&hostQuery, &hostRef, &hostRef},
                                     {&paramId, &pointCount, &point, &addPoint}};
    struct Self {
        const Table* table;
        Queue* owner;
    } self_{&kTable, this};
};

// The parameter changes of one block, input or output (fixed storage).
class Changes {
public:
    static constexpr int32_t kMaxQueues = 32;
    Queue queues[kMaxQueues];
    int32_t count = 0;
    // Calls of add_param_data the plug-in made, including ones that found a queue.
    int32_t adds = 0;

    void clear() {
        count = 0;
        adds = 0;
    }
    Queue* find(v3_param_id id) {
        for (int32_t i = 0; i < count; ++i) {
            if (queues[i].id == id) {
                return &queues[i];
            }
        }
        return nullptr;
    }
    Queue* add(v3_param_id id) {
        Queue* q = find(id);
        if (q == nullptr && count < kMaxQueues) {
            q = &queues[count++];
            q->id = id;
            q->count = 0;
        }
        return q;
    }
    // The last point of a parameter's queue, if it has one.
    bool last(v3_param_id id, double& value) {
        Queue* q = find(id);
        if (q == nullptr || q->count == 0) {
            return false;
        }
        value = q->values[q->count - 1];
        return true;
    }
    v3_param_changes** get() { return reinterpret_cast<v3_param_changes**>(&self_); }

private:
    struct Table {
        v3_funknown unknown;
        v3_param_changes changes;
    };
    static Changes& of(void* self) { return *static_cast<Self*>(self)->owner; }
    static int32_t V3_API paramCount(void* self) { return of(self).count; }
    static v3_param_value_queue** V3_API paramData(void* self, int32_t index) {
        Changes& c = of(self);
        if (index < 0 || index >= c.count) {
            return nullptr;
        }
        return static_cast<v3_param_value_queue**>(c.queues[index].self());
    }
    static v3_param_value_queue** V3_API addParamData(void* self, v3_param_id* id, int32_t* index) {
        Changes& c = of(self);
        ++c.adds;
        Queue* q = c.add(*id);
        if (q == nullptr) {
            return nullptr;
        }
        *index = static_cast<int32_t>(q - c.queues);
        return static_cast<v3_param_value_queue**>(q->self());
    }
    static constexpr Table kTable = {{&hostQuery, &hostRef, &hostRef},
                                     {&paramCount, &paramData, &addParamData}};
    struct Self {
        const Table* table;
        Changes* owner;
    } self_{&kTable, this};
};

// Counts what the plug-in asks of its host through the component handler.
class Handler {
public:
    int32_t edits = 0;
    int32_t restarts = 0;
    v3_component_handler** get() { return reinterpret_cast<v3_component_handler**>(&self_); }

private:
    struct Table {
        v3_funknown unknown;
        v3_component_handler handler;
    };
    static Handler& of(void* self) { return *static_cast<Self*>(self)->owner; }
    static v3_result V3_API edit(void* self, v3_param_id) {
        ++of(self).edits;
        return V3_OK;
    }
    static v3_result V3_API perform(void* self, v3_param_id, double) {
        ++of(self).edits;
        return V3_OK;
    }
    static v3_result V3_API restart(void* self, int32_t) {
        ++of(self).restarts;
        return V3_OK;
    }
    static constexpr Table kTable = {{&hostQuery, &hostRef, &hostRef},
                                     {&edit, &perform, &edit, &restart}};
    struct Self {
        const Table* table;
        Handler* owner;
    } self_{&kTable, this};
};

// One instance of the edition's class, loaded from its library.
class Vst3Instance {
public:
    explicit Vst3Instance(const std::string& library) {
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error = dlerror();
            return;
        }
        using Entry = bool (*)(void*);
        using GetFactory = void* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle_, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle_, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || !entry(handle_)) {
            error = "no module entry or factory";
            return;
        }
        factory = static_cast<v3_plugin_factory**>(getFactory());
        v3_class_info info{};
        if (factory == nullptr || v3_cpp_obj(factory)->num_classes(factory) != 1 ||
            v3_cpp_obj(factory)->get_class_info(factory, 0, &info) != V3_OK) {
            error = "the factory describes no class";
            return;
        }
        std::memcpy(classId, info.class_id, sizeof classId);
        void* object = nullptr;
        if (v3_cpp_obj(factory)->create_instance(factory, classId, v3_component_iid, &object) !=
                V3_OK ||
            object == nullptr) {
            error = "the factory builds no component";
            return;
        }
        component = static_cast<v3_component**>(object);
        query(v3_audio_processor_iid, processor);
        query(v3_edit_controller_iid, controller);
        query(v3_unit_information_iid, units);
        if (processor == nullptr || controller == nullptr) {
            error = "the component is no processor or no controller";
            return;
        }
        if (v3_cpp_obj_initialize(component, nullptr) != V3_OK) {
            error = "the component does not initialize";
            return;
        }
        v3_cpp_obj(controller)->set_component_handler(controller, handler.get());
    }

    ~Vst3Instance() {
        if (component != nullptr) {
            if (active_) {
                v3_cpp_obj(processor)->set_processing(processor, 0);
                v3_cpp_obj(component)->set_active(component, 0);
            }
            v3_cpp_obj_terminate(component);
            for (void* p : {static_cast<void*>(processor), static_cast<void*>(controller),
                            static_cast<void*>(units)}) {
                if (p != nullptr) {
                    v3_cpp_obj_unref(static_cast<v3_funknown**>(p));
                }
            }
            v3_cpp_obj_unref(component);
        }
        if (handle_ != nullptr) {
            auto exitModule = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
            if (exitModule != nullptr) {
                exitModule();
            }
            dlclose(handle_);
        }
    }
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    bool ok() const { return error.empty(); }

    v3_result setup(double rate, int32_t maxBlock, int32_t sampleSize = V3_SAMPLE_32) {
        v3_process_setup s{V3_REALTIME, sampleSize, maxBlock, rate};
        return v3_cpp_obj(processor)->setup_processing(processor, &s);
    }
    void switchOn() {
        v3_cpp_obj(component)->set_active(component, 1);
        v3_cpp_obj(processor)->set_processing(processor, 1);
        active_ = true;
    }

    // A value for the next block, as a host sends it: to the controller and the processor.
    void setParameter(v3_param_id id, double value) {
        v3_cpp_obj(controller)->set_parameter_normalised(controller, id, value);
        Queue* q = input.add(id);
        if (q != nullptr) {
            q->offsets[0] = 0;
            q->values[0] = value;
            q->count = 1;
        }
    }
    double parameter(v3_param_id id) {
        return v3_cpp_obj(controller)->get_parameter_normalised(controller, id);
    }

    // One block; the input changes are consumed, the output changes kept until the next.
    v3_result process(float** inputs, float** outputs, int32_t frames) {
        v3_audio_bus_buffers in{2, 0, {inputs}};
        v3_audio_bus_buffers out{2, 0, {outputs}};
        output.clear();
        v3_process_data data{};
        data.process_mode = V3_REALTIME;
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = frames;
        data.num_input_buses = 1;
        data.num_output_buses = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.input_params = input.get();
        data.output_params = output.get();
        const v3_result rc = v3_cpp_obj(processor)->process(processor, &data);
        input.clear();
        outputSilence = out.channel_silence_bitset;
        return rc;
    }

    std::vector<uint8_t> state() {
        Stream s;
        v3_cpp_obj(component)->get_state(component, s.get());
        return s.bytes;
    }
    v3_result setState(const std::vector<uint8_t>& bytes) {
        Stream s(bytes);
        return v3_cpp_obj(component)->set_state(component, s.get());
    }

    std::string error;
    v3_plugin_factory** factory = nullptr;
    v3_tuid classId = {};
    v3_component** component = nullptr;
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
    v3_unit_information** units = nullptr;
    Handler handler;
    Changes input;
    Changes output;
    uint64_t outputSilence = 0;

private:
    template <class T> void query(const v3_tuid iid, T**& out) {
        void* object = nullptr;
        auto* unknown = static_cast<v3_funknown*>(static_cast<void*>(*component));
        if (unknown->query_interface(component, iid, &object) == V3_OK) {
            out = static_cast<T**>(object);
        }
    }
    void* handle_ = nullptr;
    bool active_ = false;
};

} // namespace quessa::testing
