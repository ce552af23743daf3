// A minimal VST 2.x host for one effect instance: loads a plug-in library with
// dlopen, creates the effect through VSTPluginMain and drives it through the
// effect record the way a host does (dispatcher, parameters, processReplacing).
#pragma once

#include "formats/vst2/vst2.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qrender {

// Any failure of the tools that the user can act on; its text is one line.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PluginHost {
public:
    // Loads the library and creates one instance; throws RenderError when the
    // library can't be loaded, has no entry point or gives no valid effect.
    explicit PluginHost(const std::string& path);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    const std::string& path() const { return path_; }
    std::string effectName() const;
    std::string vendorName() const;
    int32_t uniqueId() const { return effect_->uniqueID; }
    int32_t version() const { return effect_->version; }
    int32_t numInputs() const { return effect_->numInputs; }
    int32_t numOutputs() const { return effect_->numOutputs; }
    int32_t numParams() const { return effect_->numParams; }
    int32_t numPrograms() const { return effect_->numPrograms; }
    int32_t initialDelay() const { return effect_->initialDelay; }
    int32_t tailSize();

    // Parameters, by index.
    std::string paramName(int32_t index);
    std::string paramLabel(int32_t index);
    std::string paramDisplay(int32_t index);
    float getParameter(int32_t index);
    void setParameter(int32_t index, float value);
    // The integer range a parameter announces (choices, switches), if any.
    struct IntegerRange {
        bool present = false;
        bool isSwitch = false;
        int32_t min = 0;
        int32_t max = 0;
    };
    IntegerRange integerRange(int32_t index);
    // Display texts of a stepped parameter at each of its steps (empty when
    // the parameter is continuous). Leaves the parameter's value unchanged.
    std::vector<std::string> stepTexts(int32_t index);
    // Display text at normalized value v; leaves the parameter unchanged.
    std::string displayAt(int32_t index, float v);

    // Finds a parameter by index ("3"), name ("Cut Offset") or the lower-case
    // form without spaces or punctuation ("cutoffset"); throws RenderError
    // naming the valid parameters when nothing matches.
    int32_t findParameter(const std::string& key);
    // Sets a parameter from text through the plug-in's own parsing. For
    // stepped parameters a choice name is also accepted in any letter case.
    // Throws RenderError when the plug-in refuses the text.
    void setParameterText(int32_t index, const std::string& text);

    std::vector<std::string> programNames();
    int32_t currentProgram();
    // Selects a program by name (any letter case) or number; throws
    // RenderError listing the programs when nothing matches.
    void selectProgram(const std::string& key);

    // Host-side lifecycle.
    void setSampleRate(float rate);
    void setBlockSize(int32_t frames);
    void resume();
    void suspend();
    void process(float** inputs, float** outputs, int32_t frames);

    // Latest normalized value the plug-in reported with audioMasterAutomate
    // for a parameter (NaN when it never reported one).
    float automatedValue(int32_t index) const;

private:
    static intptr_t hostCallback(vst2::AEffect* effect, int32_t opcode, int32_t index,
                                 intptr_t value, void* ptr, float opt);
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    void checkIndex(int32_t index) const;

    std::string path_;
    void* library_ = nullptr;
    vst2::AEffect* effect_ = nullptr;
    bool running_ = false;
    float sampleRate_ = 44100.0f;
    int32_t blockSize_ = 512;
    double samplePos_ = 0.0;
    vst2::VstTimeInfo timeInfo_{};
    std::vector<float> automated_;
};

// Lower case with only letters and digits: "Cut Offset" -> "cutoffset".
std::string simplifiedName(const std::string& text);

} // namespace qrender
