// The list of plug-ins of the CLAP test library whose plug-ins share programs: Quessa, then the
// tests' level (support/LevelPlugin.h) with programs (PresetPlugins.h) under two of Quessa's
// load keys and one of their own.
#include "PresetPlugins.h"

#include "support/LevelPlugin.h"

namespace qvx::testing {
namespace {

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
    PluginDescription d = levelDescription(
        "Quessa Test Programs",
        "A level with programs, for the tests of presets shared by two plug-ins.", "programs");
    d.programs = kPrograms;
    d.numPrograms = sizeof kPrograms / sizeof kPrograms[0];
    d.clap.id = kProgramsPluginClapId;
    return d;
}

constexpr PluginDescription kDescription = makeDescription();

} // namespace
} // namespace qvx::testing

const qvx::PluginList& qvx::libraryPlugins() {
    return testing::quessaThenLevel<testing::kDescription>();
}
