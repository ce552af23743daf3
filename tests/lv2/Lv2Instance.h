// A minimal LV2 host for the tests: loads a bundle's library with dlopen, takes
// its first descriptor and runs one instance with a float cell for every
// control port.
#pragma once

#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace quessa::testing {

// Quessa's LV2 ports as released (hosts' sessions remember them by index): the audio inputs
// and outputs, the ten control inputs in parameter order, the two meters, the latency.
namespace ports {
constexpr uint32_t kNumAudioInputs = 2;
constexpr uint32_t kNumAudioOutputs = 2;
constexpr uint32_t kFirstAudioInput = 0;
constexpr uint32_t kFirstAudioOutput = 2;
constexpr uint32_t kFirstControlInput = 4;
constexpr uint32_t kNumControlInputs = 10;
constexpr uint32_t kFirstMeter = 14;
constexpr uint32_t kLatencyPort = 16;
constexpr uint32_t kNumPorts = 17;
} // namespace ports

class Lv2Instance {
public:
    Lv2Instance(const std::string& bundle, double rate) {
        const std::string library = bundle + "/quessa.so";
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error = dlerror();
            return;
        }
        using Entry = const LV2_Descriptor* (*)(uint32_t);
        const auto entry = reinterpret_cast<Entry>(dlsym(handle_, "lv2_descriptor"));
        if (entry == nullptr) {
            error = "no lv2_descriptor";
            return;
        }
        descriptor = entry(0);
        if (descriptor == nullptr) {
            error = "lv2_descriptor(0) is null";
            return;
        }
        const LV2_Feature* const features[] = {nullptr};
        instance_ = descriptor->instantiate(descriptor, rate, (bundle + "/").c_str(), features);
        if (instance_ == nullptr) {
            error = "instantiate failed";
            return;
        }
        for (uint32_t p = ports::kFirstControlInput; p < ports::kNumPorts; ++p) {
            descriptor->connect_port(instance_, p, &controls[p]);
        }
    }
    ~Lv2Instance() {
        if (instance_ != nullptr) {
            if (active_) {
                descriptor->deactivate(instance_);
            }
            descriptor->cleanup(instance_);
        }
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return instance_ != nullptr; }
    void activate() {
        descriptor->activate(instance_);
        active_ = true;
    }
    // Connects the audio ports (an input and an output may be the same buffer) and runs.
    void run(float* const* inputs, float* const* outputs, uint32_t frames) {
        for (uint32_t c = 0; c < ports::kNumAudioInputs; ++c) {
            descriptor->connect_port(instance_, ports::kFirstAudioInput + c, inputs[c]);
        }
        for (uint32_t c = 0; c < ports::kNumAudioOutputs; ++c) {
            descriptor->connect_port(instance_, ports::kFirstAudioOutput + c, outputs[c]);
        }
        descriptor->run(instance_, frames);
    }
    float& control(int32_t parameter) {
        return controls[ports::kFirstControlInput + static_cast<uint32_t>(parameter)];
    }
    float meter(int32_t m) const { return controls[ports::kFirstMeter + static_cast<uint32_t>(m)]; }
    float latency() const { return controls[ports::kLatencyPort]; }

    const LV2_Descriptor* descriptor = nullptr;
    std::string error;
    float controls[ports::kNumPorts] = {};

private:
    void* handle_ = nullptr;
    LV2_Handle instance_ = nullptr;
    bool active_ = false;
};

} // namespace quessa::testing
