// A plug-in of the tests' own for the test libraries that list more than Quessa: a level that
// writes every input to its output at the value of its one parameter. Each library gives it
// its names and identifiers on top of levelDescription and lists it after Quessa
// (quessaThenLevel).
#pragma once

#include "deesser/Quessa.h"
#include "framework/Plugin.h"
#include "framework/PluginList.h"

#include <cstdint>
#include <new>

namespace qvx::testing {

constexpr Parameter kLevelParameters[] = {
    makeContinuousParameter("level", "Level", "", 0.0f, 1.0f, 0.5f, false, 2),
};
constexpr const char* kLevelFeatures[] = {"audio-effect", "utility", nullptr};

// The level's description: vendor, version, stereo channels, its parameter and its CLAP
// features, with the name, summary and file stem given.
constexpr PluginDescription levelDescription(const char* name, const char* summary,
                                             const char* fileStem) {
    PluginDescription d;
    d.name = name;
    d.vendor = "Orvenna";
    d.versionText = "0.1.0";
    d.versionMinor = 1;
    d.version = 100;
    d.summary = summary;
    d.category = "Effect";
    d.fileStem = fileStem;
    d.numInputs = 2;
    d.numOutputs = 2;
    d.parameters = kLevelParameters;
    d.numParameters = 1;
    d.clap.features = kLevelFeatures;
    d.clap.numFeatures = 2;
    return d;
}

// Writes every input to its output at the set level.
class LevelPlugin final : public Plugin {
public:
    explicit LevelPlugin(const PluginDescription& description) : Plugin(description) {}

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

template <const PluginDescription& description> const PluginDescription& describeLevel() {
    return description;
}

template <const PluginDescription& description> Plugin* createLevel() {
    return new (std::nothrow) LevelPlugin(description);
}

// The entry of a library's list for a level described by `description`.
template <const PluginDescription& description> constexpr PluginEntry levelEntry() {
    return {&describeLevel<description>, &createLevel<description>};
}

// A test library's list: Quessa, then the level described by `description`.
template <const PluginDescription& description> const PluginList& quessaThenLevel() {
    static constexpr PluginEntry entries[] = {
        {&quessa::quessaDescription, &quessa::createQuessa},
        levelEntry<description>(),
    };
    static constexpr PluginList list = {entries, sizeof entries / sizeof entries[0]};
    return list;
}

} // namespace qvx::testing
