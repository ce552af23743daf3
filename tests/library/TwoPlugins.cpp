// The list of plug-ins of the test libraries with two: Quessa, then a small level plug-in of
// the tests' own with identifiers for every format. Every edition's factory built with this
// list must offer both and make each.
#include "TwoPlugins.h"

#include "support/LevelPlugin.h"

namespace qvx::testing {
namespace {

constexpr PluginDescription makeDescription() {
    PluginDescription d = levelDescription(
        kSecondPluginName, "A level for the tests of libraries with two plug-ins.", "second");
    d.vst2.uniqueId = kSecondPluginVst2Id;
    for (int k = 0; k < 16; ++k) {
        d.vst3.componentId[k] = kSecondPluginVst3Id[k];
    }
    d.vst3.category = "Fx|Tools";
    d.clap.id = kSecondPluginClapId;
    d.lv2.uri = kSecondPluginLv2Uri;
    d.lv2.presetUriPrefix = "urn:orvenna:quessa-test-second:preset:";
    d.lv2.pluginClass = "lv2:UtilityPlugin";
    return d;
}

constexpr PluginDescription kDescription = makeDescription();

} // namespace
} // namespace qvx::testing

const qvx::PluginList& qvx::libraryPlugins() {
    return testing::quessaThenLevel<testing::kDescription>();
}
