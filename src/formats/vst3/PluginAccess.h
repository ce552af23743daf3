// The VST 3 edition's only window onto the plug-in object, in VST 3's terms: lifecycle,
// parameters by index with their roles, display texts and text to value, programs, the
// state chunk and the block frame. It drives the plug-in through Plugin's public face and
// reads everything else from the plug-in's description; the rest of the edition speaks
// VST 3 and calls these functions.
#pragma once

#include "framework/HostLink.h"

#include <cstddef>
#include <cstdint>

namespace qvx {
class Plugin;
}

namespace qvx::vst3 {

enum class ParameterRole { Ordinary, Bypass, Meter };

// What a host learns about one parameter; the texts stay valid while the plug-in lives.
struct ParameterFacts {
    const char* name = "";
    const char* unit = "";
    int32_t stepCount = 0; // 0: continuous; otherwise the number of steps between the ends
    bool isList = false;   // the steps have names
    bool automatable = true;
    ParameterRole role = ParameterRole::Ordinary;
};

// The plug-in's identity for the factory: texts of the description, valid while the library
// is loaded.
struct Identity {
    const uint8_t* classId = nullptr; // 16 bytes
    const char* category = "";
    const char* subCategories = "";
    const char* name = "";
    const char* vendor = "";
    const char* version = "";
};

// Fills the identity from the plug-in's description, without building a plug-in; false
// when the description names no class id (then the factory offers no class).
bool readIdentity(Identity& identity);
// The component's class id (16 bytes) from the description.
const uint8_t* classId();

class PluginAccess {
public:
    PluginAccess() = default;
    ~PluginAccess();
    PluginAccess(const PluginAccess&) = delete;
    PluginAccess& operator=(const PluginAccess&) = delete;

    // Builds the plug-in (its one allocation); false when it cannot be built or has not two
    // inputs and outputs.
    bool create();

    // ---- Parameters by index (index valid unless said otherwise) ----
    int32_t numParameters() const;
    ParameterFacts facts(int32_t index) const;
    // The plug-in's value cell (normalized); 0 for an index out of range. Real-time safe.
    float normalized(int32_t index) const;
    // Writes the value cell (clamped). Real-time safe; ignores an index out of range.
    void setNormalized(int32_t index, float value);
    float defaultNormalized(int32_t index) const;
    float toPlain(int32_t index, float normalized) const;
    float toNormalized(int32_t index, float plain) const;
    // The plug-in's display text of a normalized value, into text (size bytes, terminated).
    void displayText(int32_t index, float normalized, char* text, size_t size) const;
    // A text typed by the user to a normalized value: a choice's name, a switch's "On" or
    // "Off", or a number in plain units. False when the text is no value.
    bool valueFromText(int32_t index, const char* text, float& normalized) const;

    // ---- Programs ----
    int32_t numPrograms() const;
    const char* programName(int32_t index) const; // index valid
    int32_t currentProgram() const;
    void setProgram(int32_t index); // ignores an index out of range

    // ---- State chunk (host control thread) ----
    // The chunk, owned by the plug-in and valid until the next save or its end.
    void saveState(const uint8_t*& data, size_t& size);
    bool loadState(const uint8_t* data, size_t size);

    // ---- Lifecycle and block frame ----
    int32_t latency() const;
    int32_t tail() const;
    void setSampleRate(double rate);
    void setMaxBlockSize(int32_t frames);
    void activate();
    void linkHost(HostLink* link);
    // Real-time safe. Two input and two output channels, frames >= 1.
    void runBlock(float** inputs, float** outputs, int32_t frames);

private:
    Plugin* plugin_ = nullptr;
};

} // namespace qvx::vst3
