// A minimal VST 3 host for the tests: loads the edition's library, builds its one class
// through the factory and drives it as hosts do: setup, switch-on, processing with input
// parameter changes (each also set on the controller, as hosts keep both in step), output
// parameter changes collected per block, state through memory streams, and a component
// handler that counts what the plug-in asks of the host. Nothing here allocates while a
// block is processed.
#pragma once

#include "vst3/Changes.h"
#include "vst3/Factory.h"
#include "vst3/Handler.h"
#include "vst3/Process.h"
#include "vst3/Stream.h"

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/unit.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quessa::testing {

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
        if (!vst3host::onlyClass(factory, classId)) {
            error = "the factory describes no class";
            return;
        }
        if (vst3host::createComponent(factory, classId, component) != V3_OK ||
            component == nullptr) {
            component = nullptr;
            error = "the factory builds no component";
            return;
        }
        processor = vst3host::query<v3_audio_processor>(component, v3_audio_processor_iid);
        controller = vst3host::query<v3_edit_controller>(component, v3_edit_controller_iid);
        units = vst3host::query<v3_unit_information>(component, v3_unit_information_iid);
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
        input.set(id, value);
    }
    double parameter(v3_param_id id) {
        return v3_cpp_obj(controller)->get_parameter_normalised(controller, id);
    }

    // One block; the input changes are consumed, the output changes kept until the next.
    v3_result process(float** inputs, float** outputs, int32_t frames) {
        vst3host::ProcessData block(inputs, outputs, 2, frames, input.get(), output.get());
        output.clear();
        const v3_result rc = v3_cpp_obj(processor)->process(processor, &block.data);
        input.clear();
        outputSilence = block.outputs.channel_silence_bitset;
        return rc;
    }

    std::vector<uint8_t> state() {
        vst3host::Stream s;
        v3_cpp_obj(component)->get_state(component, s.get());
        return s.bytes;
    }
    v3_result setState(const std::vector<uint8_t>& bytes) {
        vst3host::Stream s(bytes);
        return v3_cpp_obj(component)->set_state(component, s.get());
    }

    std::string error;
    v3_plugin_factory** factory = nullptr;
    v3_tuid classId = {};
    v3_component** component = nullptr;
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
    v3_unit_information** units = nullptr;
    vst3host::Handler handler;
    vst3host::Changes input;
    vst3host::Changes output;
    uint64_t outputSilence = 0;

private:
    void* handle_ = nullptr;
    bool active_ = false;
};

} // namespace quessa::testing
