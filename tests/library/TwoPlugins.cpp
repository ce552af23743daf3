// The list of plug-ins of the test libraries with two: Quessa, then a small level plug-in of
// the tests' own with identifiers for every format. Every edition's factory built with this
// list must offer both and make each.
#include "TwoPlugins.h"

#include "deesser/Quessa.h"
#include "framework/Plugin.h"
#include "framework/PluginList.h"

#include <new>

namespace qvx::testing {
namespace {

constexpr Parameter kParameters[] = {
    makeContinuousParameter("level", "Level", "", 0.0f, 1.0f, 0.5f, false, 2),
};
constexpr const char* kFeatures[] = {"audio-effect", "utility", nullptr};

constexpr PluginDescription makeDescription() {
    PluginDescription d;
    d.name = kSecondPluginName;
    d.vendor = "Orvenna";
    d.versionText = "0.1.0";
    d.versionMinor = 1;
    d.version = 100;
    d.summary = "A level for the tests of libraries with two plug-ins.";
    d.category = "Effect";
    d.fileStem = "second";
    d.numInputs = 2;
    d.numOutputs = 2;
    d.parameters = kParameters;
    d.numParameters = 1;
    d.vst2.uniqueId = kSecondPluginVst2Id;
    for (int k = 0; k < 16; ++k) {
        d.vst3.componentId[k] = kSecondPluginVst3Id[k];
    }
    d.vst3.category = "Fx|Tools";
    d.clap.id = kSecondPluginClapId;
    d.clap.features = kFeatures;
    d.clap.numFeatures = 2;
    d.lv2.uri = kSecondPluginLv2Uri;
    d.lv2.presetUriPrefix = "urn:orvenna:quessa-test-second:preset:";
    d.lv2.pluginClass = "lv2:UtilityPlugin";
    return d;
}

constexpr PluginDescription kDescription = makeDescription();

// Writes every input to its output at the set level.
class SecondPlugin final : public Plugin {
public:
    SecondPlugin() : Plugin(kDescription) {}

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

const PluginDescription& describeSecond() {
    return kDescription;
}

Plugin* createSecond() {
    return new (std::nothrow) SecondPlugin();
}

constexpr PluginEntry kEntries[] = {
    {&quessa::quessaDescription, &quessa::createQuessa},
    {&describeSecond, &createSecond},
};
constexpr PluginList kPlugins = {kEntries, 2};

} // namespace
} // namespace qvx::testing

const qvx::PluginList& qvx::libraryPlugins() {
    return testing::kPlugins;
}
