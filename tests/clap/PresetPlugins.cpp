// The list of plug-ins of the CLAP test library whose plug-ins share programs: Quessa, then a
// level of the tests' own whose programs (PresetPlugins.h) take two of Quessa's load keys and
// one of their own.
#include "PresetPlugins.h"

#include "deesser/Quessa.h"
#include "framework/Plugin.h"
#include "framework/PluginList.h"

#include <new>

namespace qvx::testing {
namespace {

constexpr Parameter kParameters[] = {
    makeContinuousParameter("level", "Level", "", 0.0f, 1.0f, 1.0f, false, 2),
};
constexpr const char* kFeatures[] = {"audio-effect", "utility", nullptr};

constexpr float kValues[][1] = {
    {kLevelPrograms[0].level}, {kLevelPrograms[1].level}, {kLevelPrograms[2].level}};
constexpr Program kPrograms[] = {
    {kLevelPrograms[0].name, kLevelPrograms[0].key, kValues[0], 1},
    {kLevelPrograms[1].name, kLevelPrograms[1].key, kValues[1], 1},
    {kLevelPrograms[2].name, kLevelPrograms[2].key, kValues[2], 1},
};
static_assert(sizeof kPrograms / sizeof kPrograms[0] ==
              sizeof kLevelPrograms / sizeof kLevelPrograms[0]);

constexpr PluginDescription makeDescription() {
    PluginDescription d;
    d.name = "Quessa Test Programs";
    d.vendor = "Orvenna";
    d.versionText = "0.1.0";
    d.versionMinor = 1;
    d.version = 100;
    d.summary = "A level with programs, for the tests of presets shared by two plug-ins.";
    d.category = "Effect";
    d.fileStem = "programs";
    d.numInputs = 2;
    d.numOutputs = 2;
    d.parameters = kParameters;
    d.numParameters = 1;
    d.programs = kPrograms;
    d.numPrograms = sizeof kPrograms / sizeof kPrograms[0];
    d.clap.id = kProgramsPluginClapId;
    d.clap.features = kFeatures;
    d.clap.numFeatures = 2;
    return d;
}

constexpr PluginDescription kDescription = makeDescription();

// Writes every input to its output at the set level.
class LevelPlugin final : public Plugin {
public:
    LevelPlugin() : Plugin(kDescription) {}

protected:
    void process(ProcessBlock& block) override {
        const float gain = getParameterPlain(0);
        for (int32_t c = 0; c < block.numOutputs && c < block.numInputs; ++c) {
            for (int32_t n = 0; n < block.numSamples; ++n) {
                block.outputs[c][n] = block.inputs[c][n] * gain;
            }
        }
    }
};

const PluginDescription& describeLevel() {
    return kDescription;
}

Plugin* createLevel() {
    return new (std::nothrow) LevelPlugin();
}

constexpr PluginEntry kEntries[] = {
    {&quessa::quessaDescription, &quessa::createQuessa},
    {&describeLevel, &createLevel},
};
constexpr PluginList kPlugins = {kEntries, 2};

} // namespace
} // namespace qvx::testing

const qvx::PluginList& qvx::libraryPlugins() {
    return testing::kPlugins;
}
