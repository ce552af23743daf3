// The CLAP edition's only view of the plug-in object: identity, parameters by
// index in plain units, texts into char buffers, text to value, lifecycle, the
// block, and the state chunk. Everything else in the edition speaks CLAP and
// reaches the plug-in through this class alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx {
class Plugin;
}

namespace qvx::clap {

// What a parameter is to a CLAP host.
enum class Role {
    Ordinary, // set by the host or the user
    Bypass,   // the plug-in's on switch (plain 1 processes); a host's bypass is its inverse
    Meter,    // written by the plug-in; the host only reads it
};

struct ParameterFacts {
    const char* name = ""; // valid while the face lives
    double minValue = 0.0; // plain units
    double maxValue = 1.0;
    double defaultValue = 0.0;
    bool stepped = false; // whole numbers only (switches, lists)
    bool automatable = true;
    Role role = Role::Ordinary;
};

// The plug-in's identity texts: constant texts of the library, valid after the
// plug-in object that named them is gone.
struct IdentityFacts {
    const char* name = "";
    const char* vendor = "";
    const char* clapId = "";
    const char* const* features = nullptr;
    int32_t version = 0; // major * 1000 + minor * 100 + micro
};

class PluginFace {
public:
    PluginFace() = default;
    ~PluginFace();
    PluginFace(const PluginFace&) = delete;
    PluginFace& operator=(const PluginFace&) = delete;

    // Builds a plug-in object for a moment and reads its identity; false without memory.
    static bool readIdentity(IdentityFacts& identity);

    // Builds the plug-in object; false without memory.
    bool create();
    int32_t numParameters() const;
    int32_t numInputs() const;
    int32_t numOutputs() const;
    uint32_t latency() const;
    uint32_t tail() const;

    // Parameters; every index must be valid.
    ParameterFacts parameter(int32_t index) const;
    // Real-time safe: one read of the value cell, mapped to plain units.
    double plainValue(int32_t index) const;
    // Real-time safe: stores a plain value (limited to the range, stepped ones cut to whole
    // numbers) through the plug-in's own mapping into its value cell.
    void setPlainValue(int32_t index, double plain);
    // The plug-in's display text of a plain value, cut to fit size bytes (size >= 1).
    void valueText(int32_t index, double plain, char* text, size_t size);
    // Reads a typed text: a step's own text for switches and lists, otherwise a number
    // (decimal point or comma, text after it ignored). False when it is neither.
    bool textValue(int32_t index, const char* text, double& plain) const;

    // Lifecycle, on the host's main thread while nothing is processed.
    void prepare(double sampleRate, int32_t maxFrames);
    // Real-time safe: the next block starts from a reset.
    void requestReset();
    // The block frame: real-time safe.
    void run(float** inputs, float** outputs, int32_t frames);

    // The state chunk (the VST 2.x edition's chunk): owned by the plug-in, valid until the
    // next save. False when there is none.
    bool saveState(const uint8_t*& data, size_t& size);
    bool loadState(const uint8_t* data, size_t size);

private:
    Plugin* plugin_ = nullptr;
};

} // namespace qvx::clap
