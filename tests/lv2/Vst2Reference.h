// The VST 2.x edition as the reference the LV2 edition is compared with: loads
// its library with dlopen and drives one instance through VSTPluginMain and the
// effect record. All VST 2.x driving of these tests is here.
#pragma once

#include "formats/vst2/vst2.h"

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace quessa::testing {

class Vst2Reference {
public:
    Vst2Reference(const std::string& library, float rate, int32_t maxBlock) {
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error = dlerror();
            return;
        }
        using Entry = vst2::AEffect* (*)(vst2::HostCallback);
        const auto entry = reinterpret_cast<Entry>(dlsym(handle_, "VSTPluginMain"));
        if (entry == nullptr) {
            error = "no VSTPluginMain";
            return;
        }
        effect_ = entry(&callback);
        if (effect_ == nullptr) {
            error = "VSTPluginMain answered null";
            return;
        }
        dispatch(vst2::effOpen);
        dispatch(vst2::effSetSampleRate, 0, 0, rate);
        dispatch(vst2::effSetBlockSize, 0, maxBlock);
    }
    ~Vst2Reference() {
        if (effect_ != nullptr) {
            dispatch(vst2::effMainsChanged, 0, 0);
            dispatch(vst2::effClose);
        }
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    Vst2Reference(const Vst2Reference&) = delete;
    Vst2Reference& operator=(const Vst2Reference&) = delete;

    bool ok() const { return effect_ != nullptr; }
    void switchOn() { dispatch(vst2::effMainsChanged, 0, 1); }
    void setNormalized(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    float getNormalized(int32_t index) const { return effect_->getParameter(effect_, index); }
    int32_t initialDelay() const { return effect_->initialDelay; }
    void process(float** inputs, float** outputs, int32_t frames) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }

    std::string error;

private:
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, float opt = 0.0f) {
        return effect_->dispatcher(effect_, opcode, index, value, nullptr, opt);
    }
    static intptr_t callback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
        return opcode == vst2::audioMasterVersion ? 2400 : 0;
    }

    void* handle_ = nullptr;
    vst2::AEffect* effect_ = nullptr;
};

} // namespace quessa::testing
