// The second plug-in of the CLAP test library with two plug-ins that both have programs
// (PresetPlugins.cpp): Quessa first, then this small level with programs of its own, two of
// them under Quessa's load keys.
#pragma once

namespace qvx::testing {

constexpr const char* kProgramsPluginClapId = "com.orvenna.quessa-test-programs";

// Its programs, in its order: name, load key and the level each sets.
struct LevelProgram {
    const char* name;
    const char* key;
    float level;
};
constexpr LevelProgram kLevelPrograms[] = {
    {"Bus of Mixes", "mix-bus", 0.25f}, // Quessa's "Mix Bus" key under another name
    {"Half Level", "half-level", 0.5f},
    {"Vocal Ess", "vocal-ess", 0.75f},
};

} // namespace qvx::testing
