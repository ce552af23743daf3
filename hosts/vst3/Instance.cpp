/*
 * Takes a plug-in library from dlopen to an initialized component with its processor and
 * controller faces, then passes each host request to the face that handles it. The constructor
 * stops at the first step that fails and leaves a message in error; the other methods call through
 * the pointers unchecked, so they need ok() to be true. Parameter values gather in input until
 * process hands them over, and state travels through a temporary Stream. The destructor works back
 * from processing to the library, with dlclose last because the plug-in's code must stay mapped
 * until then.
 */
#include "vst3/Instance.h"

#include "vst3/Factory.h"
#include "vst3/Process.h"
#include "vst3/Stream.h"

#include <dlfcn.h>

namespace vst3host {

Instance::Instance(const std::string& library, int32_t classIndex) {
    handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error = "cannot load plug-in library " + library + ": " + (why ? why : "unknown reason");
        return;
    }
    using Entry = bool (*)(void*);
    using GetFactory = void* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle_, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle_, "GetPluginFactory"));
    // Tested left to right, so the module is entered only when both symbols were found.
    if (entry == nullptr || getFactory == nullptr || !entry(handle_)) {
        error = library + ": no module entry or factory";
        return;
    }
    factory = static_cast<v3_plugin_factory**>(getFactory());
    if (!classAt(factory, classIndex, classId)) {
        error = library + ": the factory describes no class " + std::to_string(classIndex);
        return;
    }
    if (createComponent(factory, classId, component) != V3_OK || component == nullptr) {
        component = nullptr;
        error = library + ": the factory builds no component";
        return;
    }
    // Each face found holds its own reference, given back in the destructor; units may stay null,
    // as only the other two are required.
    processor = query<v3_audio_processor>(component, v3_audio_processor_iid);
    controller = query<v3_edit_controller>(component, v3_edit_controller_iid);
    units = query<v3_unit_information>(component, v3_unit_information_iid);
    if (processor == nullptr || controller == nullptr) {
        error = library + ": the component is no processor or no controller";
        return;
    }
    if (v3_cpp_obj_initialize(component, nullptr) != V3_OK) {
        error = library + ": the component does not initialize";
        return;
    }
    v3_cpp_obj(controller)->set_component_handler(controller, handler.get());
    v3_bus_info bus{};
    // Without a main input bus to describe, channels keeps its default of 2.
    if (v3_cpp_obj(component)->get_bus_info(component, V3_AUDIO, V3_INPUT, 0, &bus) == V3_OK) {
        channels = bus.channel_count;
    }
}

Instance::~Instance() {
    if (component != nullptr) {
        if (active_) {
            // The reverse of switchOn: processing stops before the component is made inactive.
            v3_cpp_obj(processor)->set_processing(processor, 0);
            v3_cpp_obj(component)->set_active(component, 0);
        }
        v3_cpp_obj_terminate(component);
        // A face is null when the component lacks it or construction stopped before the queries.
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

v3_result Instance::setup(double rate, int32_t maxBlock, int32_t sampleSize) {
    v3_process_setup s{V3_REALTIME, sampleSize, maxBlock, rate};
    return v3_cpp_obj(processor)->setup_processing(processor, &s);
}

void Instance::switchOn() {
    v3_cpp_obj(component)->set_active(component, 1);
    v3_cpp_obj(processor)->set_processing(processor, 1);
    active_ = true;
}

void Instance::setParameter(v3_param_id id, double value) {
    v3_cpp_obj(controller)->set_parameter_normalised(controller, id, value);
    // Setting an id twice before a block leaves one point at offset 0 with the later value.
    input.set(id, value);
}

double Instance::parameter(v3_param_id id) {
    return v3_cpp_obj(controller)->get_parameter_normalised(controller, id);
}

v3_result Instance::process(float** inputs, float** outputs, int32_t frames) {
    ProcessData block(inputs, outputs, channels, frames, input.get(), output.get());
    // Cleared just before the call, so the last block's output changes stay readable until now and
    // the plug-in starts with an empty list.
    output.clear();
    const v3_result rc = v3_cpp_obj(processor)->process(processor, &block.data);
    // Emptied whatever rc is, so a value set once is not sent again with the next block.
    input.clear();
    // Copied out because block, which holds the mask, ends with this call.
    outputSilence = block.outputs.channel_silence_bitset;
    return rc;
}

std::vector<uint8_t> Instance::state() {
    Stream s;
    v3_cpp_obj(component)->get_state(component, s.get());
    return s.bytes;
}

v3_result Instance::setState(const std::vector<uint8_t>& bytes) {
    // The stream reads from its own copy, starting at position 0, so the caller's bytes stay as
    // they are.
    Stream s(bytes);
    return v3_cpp_obj(component)->set_state(component, s.get());
}

v3_result Instance::setComponentState(const std::vector<uint8_t>& bytes) {
    Stream s(bytes);
    return v3_cpp_obj(controller)->set_component_state(controller, s.get());
}

std::vector<uint8_t> Instance::controllerState() {
    Stream s;
    v3_cpp_obj(controller)->get_state(controller, s.get());
    return s.bytes;
}

v3_result Instance::setControllerState(const std::vector<uint8_t>& bytes) {
    Stream s(bytes);
    return v3_cpp_obj(controller)->set_state(controller, s.get());
}

} // namespace vst3host
