// A minimal VST 2.x host for the benchmarks and the measurement drivers: loads any plug-in
// library with dlopen, makes instances through VSTPluginMain, switches them on the way a host
// does (sample rate, block size, effMainsChanged, effStartProcess) and calls processReplacing.
// Its callback answers the version query and nothing else, so the cost measured is the
// plug-in's own.
#pragma once

#include "formats/vst2/vst2.h"

#include <cstdint>
#include <string>

namespace quessa::bench {

// One loaded library; stays loaded for the life of the object.
class VstLibrary {
public:
    explicit VstLibrary(const std::string& path);
    ~VstLibrary();
    VstLibrary(const VstLibrary&) = delete;
    VstLibrary& operator=(const VstLibrary&) = delete;

    // Empty when the library and its entry point were found.
    const std::string& error() const { return error_; }
    vst2::AEffect* (*entry)(vst2::HostCallback) = nullptr;

private:
    void* handle_ = nullptr;
    std::string error_;
};

// One plug-in instance, closed on destruction.
class VstEffect {
public:
    // Calls the entry point; check valid() afterwards.
    explicit VstEffect(const VstLibrary& library);
    ~VstEffect();
    VstEffect(const VstEffect&) = delete;
    VstEffect& operator=(const VstEffect&) = delete;

    bool valid() const { return effect_ != nullptr; }
    vst2::AEffect* effect() const { return effect_; }
    int32_t inputs() const { return effect_->numInputs; }
    int32_t outputs() const { return effect_->numOutputs; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    // effOpen, program, sample rate, block size, then switched on and started.
    void start(double sampleRate, int32_t maxBlockSize, int32_t program = 0);

    // The parameter whose name (effGetParamName) is `name` or, when the plug-in shortens its
    // names, begins it (8 characters or more); -1 when there is none.
    int32_t findParameter(const std::string& name);
    std::string display(int32_t index); // effGetParamDisplay, without surrounding blanks
    void setNormalized(int32_t index, float value);
    // Finds the normalized value whose displayed number is `plain` by bisection over the
    // plug-in's own display (which must rise or fall monotonically), so no knowledge of the
    // plug-in's mapping is needed. Returns the display text reached, or "" when the
    // parameter is missing or its display shows no number.
    std::string setPlain(const std::string& name, double plain);

    void process(float** inputs, float** outputs, int32_t frames) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }

private:
    vst2::AEffect* effect_ = nullptr;
};

} // namespace quessa::bench
