// The renderer's host for one effect instance, on the project's VST 2.x host
// library: it loads the plug-in, refuses what it can't render with, answers the
// plug-in's questions about the session and turns every failure the user can
// act on into a RenderError.
#pragma once

#include "vst2/Instance.h"
#include "vst2/Library.h"

#include <cstdint>
#include <memory>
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

    const std::string& path() const { return library_.path(); }
    std::string effectName() const { return instance_->effectName(); }
    std::string vendorName() const { return instance_->vendorName(); }
    int32_t uniqueId() const { return effect().uniqueID; }
    int32_t version() const { return effect().version; }
    int32_t numInputs() const { return effect().numInputs; }
    int32_t numOutputs() const { return effect().numOutputs; }
    int32_t numParams() const { return effect().numParams; }
    int32_t numPrograms() const { return effect().numPrograms; }
    int32_t initialDelay() const { return effect().initialDelay; }
    int32_t tailSize() { return instance_->tailSize(); }

    // Parameters, by index.
    std::string paramName(int32_t index);
    std::string paramLabel(int32_t index);
    std::string paramDisplay(int32_t index);
    float getParameter(int32_t index);
    void setParameter(int32_t index, float value);
    // The integer range a parameter announces (choices, switches), if any.
    using IntegerRange = vst2host::Instance::IntegerRange;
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
    // The answers to the plug-in's questions about the session, and the meter reports.
    class Session;

    const vst2::AEffect& effect() const { return *instance_->effect(); }
    void checkIndex(int32_t index) const;

    vst2host::Library library_;
    std::unique_ptr<Session> session_;             // outlives the instance
    std::unique_ptr<vst2host::Instance> instance_; // closed before the library goes
};

// Lower case with only letters and digits: "Cut Offset" -> "cutoffset".
std::string simplifiedName(const std::string& text);

} // namespace qrender
