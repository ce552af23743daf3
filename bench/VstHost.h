// The benchmarks' and measurement drivers' view of a VST 2.x plug-in, on the project's host
// library: instances of any plug-in library switched on the way a host does (sample rate,
// block size, effMainsChanged, effStartProcess) and fed through processReplacing, and the
// search for a peer's parameter values by their displayed numbers. The host answers the
// version query and nothing else, so the cost measured is the plug-in's own.
#pragma once

#include "vst2/Host.h"
#include "vst2/Instance.h"
#include "vst2/Library.h"

#include <cstdint>
#include <string>

namespace quessa::bench {

// One loaded library (its entry point also under the older name "main"); stays loaded for the
// life of the object. error() is empty when the library and its entry point were found.
class VstLibrary : public vst2host::Library {
public:
    explicit VstLibrary(const std::string& path) : Library(path, EntryNames::VSTPluginMainOrMain) {}
};

// One plug-in instance, closed on destruction.
class VstEffect {
public:
    // Calls the entry point; check valid() afterwards.
    explicit VstEffect(const VstLibrary& library);

    bool valid() const;
    vst2::AEffect* effect() const { return instance_.effect(); }
    int32_t inputs() const { return effect()->numInputs; }
    int32_t outputs() const { return effect()->numOutputs; }

    // effOpen, program, sample rate, block size, then switched on and started.
    void start(double sampleRate, int32_t maxBlockSize, int32_t program = 0);

    // The parameter whose name (effGetParamName) is `name` or, when the plug-in shortens its
    // names, begins it (8 characters or more); -1 when there is none.
    int32_t findParameter(const std::string& name);
    std::string display(int32_t index); // effGetParamDisplay, without surrounding blanks
    void setNormalized(int32_t index, float value) { instance_.setParameter(index, value); }
    // Finds the normalized value whose displayed number is `plain` by bisection over the
    // plug-in's own display (which must rise or fall monotonically), so no knowledge of the
    // plug-in's mapping is needed. Returns the display text reached, or "" when the
    // parameter is missing or its display shows no number.
    std::string setPlain(const std::string& name, double plain);

    void process(float** inputs, float** outputs, int32_t frames) {
        instance_.process(inputs, outputs, frames);
    }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) {
        return instance_.dispatch(opcode, index, value, ptr, opt);
    }

private:
    vst2host::Host host_; // answers the version, and 0 to everything else
    vst2host::Instance instance_;
};

} // namespace quessa::bench
