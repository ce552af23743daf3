// One plug-in instance: the effect record an entry point made, driven the way a
// host drives it. Texts come back through generous, zeroed buffers cut at the
// first NUL, so a plug-in that writes past the usual bounds can't overrun them.
#pragma once

#include "formats/vst2/vst2.h"
#include "vst2/Host.h"
#include "vst2/Library.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vst2host {

class Instance {
public:
    // Calls `entry` with the callback of `host`, or with no callback when `host` is null.
    // The host must outlive the instance. Whatever the entry point returns is kept, a null
    // record included (as without an entry point): check problem() or effect() before
    // driving it.
    Instance(EntryPoint entry, Host* host);
    // Switches a running instance off, then closes it (a record without the format's magic
    // or dispatcher is left alone).
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    vst2::AEffect* effect() const { return effect_; }
    // Why the record can't be driven as an effect with 32-bit replacing processing, as one
    // line naming `origin` (the library's path); empty when it can.
    std::string problem(const std::string& origin) const;

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    // Sends effClose and answers its result; the record is gone afterwards.
    intptr_t close();

    // Lifecycle, in the order a host sends it.
    void open(); // effOpen
    void setSampleRate(float rate);
    void setBlockSize(int32_t frames);
    void resume();  // switched on (effMainsChanged 1), then effStartProcess
    void suspend(); // effStopProcess, then switched off
    bool running() const { return running_; }

    // Audio and events.
    void process(float** inputs, float** outputs, int32_t frames) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }
    intptr_t sendEvents(vst2::VstEvents* events);
    int32_t tailSize();

    // Names.
    std::string effectName();
    std::string vendorName();

    // Parameters, by index; get and set are skipped (reading 0) when the record has no
    // such function.
    float parameter(int32_t index);
    void setParameter(int32_t index, float value);
    std::string parameterName(int32_t index);
    std::string parameterLabel(int32_t index);
    std::string parameterDisplay(int32_t index);
    // Display text at normalized value v; leaves the parameter's value unchanged.
    std::string displayAt(int32_t index, float v);
    // Hands `text` to the plug-in's own parsing (effString2Parameter); true when it took it.
    bool setParameterText(int32_t index, const std::string& text);
    std::optional<vst2::VstParameterProperties> properties(int32_t index);
    // The integer range a parameter announces (choices, switches), if any.
    struct IntegerRange {
        bool present = false;
        bool isSwitch = false;
        int32_t min = 0;
        int32_t max = 0;
    };
    IntegerRange integerRange(int32_t index);
    // Display texts of a stepped parameter at each of its steps (empty when the parameter
    // is continuous). Leaves the parameter's value unchanged.
    std::vector<std::string> stepTexts(int32_t index);

    // Programs.
    // Every program's name; of plug-ins that only name the current program, through a
    // switch to each (and back).
    std::vector<std::string> programNames();
    int32_t program();
    void setProgram(int32_t index);

    // State chunks (of the whole bank, or of the current program).
    // The plug-in's chunk, copied; empty when it gives none.
    std::vector<uint8_t> chunk(bool programOnly = false);
    // effSetChunk with `size` bytes; answers the plug-in's result (1: taken).
    intptr_t setChunk(const void* data, size_t size, bool programOnly = false);

private:
    std::string text(int32_t opcode, int32_t index = 0);

    vst2::AEffect* effect_ = nullptr;
    bool running_ = false;
};

} // namespace vst2host
