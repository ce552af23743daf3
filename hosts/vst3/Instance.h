// One instance of a VST 3 library's class, driven as hosts drive it: the library loaded and
// its module entered, its one class built through the factory, then setup, switch-on,
// processing with input parameter changes (each also set on the controller, as hosts keep
// both in step), output parameter changes collected per block, state through memory streams,
// and a component handler that counts what the plug-in asks of the host. Nothing here
// allocates while a block is processed.
#pragma once

#include "vst3/Changes.h"
#include "vst3/Handler.h"

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/unit.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vst3host {

class Instance {
public:
    // Loads the library and builds, initializes and connects its class at classIndex (the
    // first: Quessa; the second: Quessa Mono); never throws. Check ok() afterwards.
    explicit Instance(const std::string& library, int32_t classIndex = 0);
    // Switches a running instance off, terminates and releases it, leaves the module.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return error.empty(); }

    v3_result setup(double rate, int32_t maxBlock, int32_t sampleSize = V3_SAMPLE_32);
    // set_active and set_processing, both on.
    void switchOn();

    // A value for the next block, as a host sends it: to the controller and the processor.
    void setParameter(v3_param_id id, double value);
    double parameter(v3_param_id id);

    // One block of `channels` channels each way; the input changes are consumed, the output
    // changes kept until the next.
    v3_result process(float** inputs, float** outputs, int32_t frames);

    // The component's state (get_state, set_state).
    std::vector<uint8_t> state();
    v3_result setState(const std::vector<uint8_t>& bytes);
    // The controller's side: the component's state handed to it (set_component_state), and
    // its own state (get_state, set_state of the edit controller).
    v3_result setComponentState(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> controllerState();
    v3_result setControllerState(const std::vector<uint8_t>& bytes);

    // Why the instance can't be driven, as one line naming the library; empty when it can.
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
    int32_t channels = 2; // of the main bus each way, as the component describes it

private:
    void* handle_ = nullptr;
    bool active_ = false;
};

} // namespace vst3host
