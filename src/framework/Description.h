// The one description of a plug-in that every edition reads: identity, channels, latency,
// parameters, programs and the identifiers each plug-in format needs. Constant data (texts
// and arrays the plug-in defines once), so reading it allocates nothing and an adapter holds
// no name, count or identifier of its own.
#pragma once

#include "framework/Parameter.h"

#include <cstdint>

namespace qvx {

// Most parameters a plug-in may describe: the bound of the value cells and of the state
// chunk inside every instance.
constexpr int32_t kMaxParameters = 64;

// A plug-in's four-character identifier as one number, first character in the high byte.
constexpr int32_t fourCharCode(char a, char b, char c, char d) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// VST 2.x: the unique id hosts file the plug-in under.
struct Vst2Identity {
    int32_t uniqueId = 0;
};

// VST 3: the class ids of the component and its controller, and the sub-category text.
struct Vst3Identity {
    uint8_t componentId[16] = {}; // hosts file the plug-in under it in their projects
    // All zero when one object is both processor and controller (the VST 3 edition's
    // design: no separate controller class).
    uint8_t controllerId[16] = {};
    const char* category = ""; // the sub-categories, "|"-separated ("Fx|Dynamics")
};

// CLAP: the plug-in id and its feature words.
struct ClapIdentity {
    const char* id = "";
    const char* const* features = nullptr;
    int32_t numFeatures = 0;
};

// LV2: the plug-in URI, the prefix of its presets' URIs (followed by each program's slug),
// the plug-in class, and the extras hosts and devices show.
struct Lv2Identity {
    const char* uri = "";
    const char* presetUriPrefix = "";
    const char* pluginClass = "";
    const char* license = ""; // the licence's URI (doap:license)
    const char* brand = "";   // the maker as pedalboard devices list it: at most 11 characters
    const char* label = "";   // the plug-in as they list it: at most 16 characters
};

// The picture of the meters a host may show inside its mixer strip (framework/MeterPicture.h):
// which parameters it draws, by index; -1 for none. A plug-in that names neither meter offers
// no picture.
struct MeterDisplay {
    int32_t gainReduction = -1; // a meter: the reduction, drawn hanging from the top
    int32_t detector = -1;      // a meter: the detector's level, drawn as a trace
    int32_t threshold = -1;     // a parameter in the detector's unit: the line it is held against

    bool offered() const { return gainReduction >= 0 || detector >= 0; }
};

struct PluginDescription {
    // ---- Identity ----
    const char* name = "";
    const char* vendor = "";
    const char* versionText = ""; // "major.minor.micro"
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    int32_t versionMicro = 0;
    int32_t version = 0;      // the same as one number, major * 1000 + minor * 100 + micro
    const char* summary = ""; // what the plug-in does, in a sentence or two
    const char* category = "";
    // Base name of the files every edition installs (library, description, bundle).
    const char* fileStem = "";

    // ---- Channels, MIDI, latency ----
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    bool isSynth = false;
    bool receivesMidi = false;
    bool sendsMidi = false;
    int32_t latency = 0; // frames
    int32_t tail = 0;    // frames

    // ---- Parameters and programs ----
    const Parameter* parameters = nullptr;
    int32_t numParameters = 0;
    const Program* programs = nullptr;
    int32_t numPrograms = 0;

    // ---- The meters' picture (none by default) ----
    MeterDisplay display;

    // ---- Per format ----
    Vst2Identity vst2;
    Vst3Identity vst3;
    ClapIdentity clap;
    Lv2Identity lv2;
};

} // namespace qvx
