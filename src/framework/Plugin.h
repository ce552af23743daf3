// The abstract plug-in base class: host link, identity, parameter registry and
// programs, state chunk, processing context and fixed-size MIDI buffers. The
// host interface drives a plug-in only through this class.
#pragma once

#include "formats/vst2/vst2.h"
#include "framework/Parameter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

// One short MIDI message of the input list or the output queue.
struct MidiMessage {
    int32_t offset = 0;   // frame within the block, 0 = first frame
    uint8_t data[3] = {}; // status byte and up to two data bytes
    uint8_t size = 0;     // meaningful bytes in data: 1, 2 or 3
};
static_assert(sizeof(MidiMessage) == 8, "MidiMessage is 8 bytes");

// What process() receives for one block; filled by the block frame on its stack.
struct ProcessBlock {
    float** inputs = nullptr; // the host's channel pointers; may be null
    float** outputs = nullptr;
    int32_t numInputs = 0; // the plug-in's channel counts, not the host's
    int32_t numOutputs = 0;
    int32_t numSamples = 0;                  // at least 1
    const MidiMessage* midiEvents = nullptr; // sorted by offset
    int32_t numMidiEvents = 0;
    double sampleRate = 44100.0;
    bool hasTimeInfo = false;
    bool isPlaying = false;
    bool isRecording = false;
    bool isCycleActive = false;
    bool tempoValid = false;
    bool ppqPosValid = false;
    double tempo = 120.0;
    double ppqPos = 0.0;
    double barStartPos = 0.0;
    double cycleStartPos = 0.0;
    double cycleEndPos = 0.0;
    double samplePos = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

constexpr int32_t kMaxMidiEvents = 1024;

class Plugin {
public:
    Plugin();
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // ---- Virtual operations, in this order -------------------------------
    virtual void prepare(double sampleRate, int32_t maxBlockSize);
    virtual void reset();
    virtual void process(ProcessBlock& block) = 0;
    virtual void parameterChanged(int32_t index, float plainValue);
    virtual void writeExtraState(std::vector<uint8_t>& extra);
    virtual void readExtraState(const uint8_t* data, uint32_t size);
    virtual void stateRestored(uint32_t extraSize);
    virtual bool formatParameterValue(int32_t index, std::string& text, float plainValue);

    // ---- Registry and programs ----------------------------------------------
    int32_t addParameter(const Parameter& parameter);
    void addProgram(std::string name, std::vector<float> values);
    int32_t numParameters() const { return static_cast<int32_t>(parameters.size()); }
    int32_t numPrograms() const { return static_cast<int32_t>(programs.size()); }
    // Real-time safe: a single relaxed load.
    float getParameterNormalized(int32_t index) const;
    // Real-time safe: clamps, stores, then calls parameterChanged.
    void setParameterNormalized(int32_t index, float value);
    void setParameterPlain(int32_t index, float plain);
    std::string getParameterDisplay(int32_t index); // index must be valid
    void automateHost(int32_t index);               // index must be valid; real-time safe
    void setProgram(int32_t index);

    // ---- State chunk ------------------------------------------------------------
    const std::vector<uint8_t>& saveState();
    bool loadState(const void* data, size_t size);

    // ---- Block frame (host audio thread) ---------------------------------------
    void runBlock(float** inputs, float** outputs, int32_t numSamples);

    // ---- Members, in this order ----------------------------------------------------
    vst2::AEffect* effect = nullptr;
    vst2::HostCallback hostCallback = nullptr;
    const char* effectName = "";
    const char* vendorName = "";
    int32_t uniqueId = 0;
    int32_t version = 0;
    bool isSynth = false;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    bool receivesMidi = false;
    bool sendsMidi = false;
    int32_t initialDelay = 0;
    int32_t tailSize = 0;
    std::vector<Parameter> parameters;
    // Normalized value cells, one separately allocated cell per parameter, so a
    // cell's address never moves. Written and read whole, without ordering.
    std::vector<std::unique_ptr<std::atomic<float>>> paramValues;
    std::vector<Program> programs;
    int32_t currentProgram = 0;
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 128;
    bool prepared = false;
    // Raised (release) after a program switch or chunk load has written its
    // cells; the block frame exchanges it (acquire-release) and resets.
    std::atomic<bool> stateDirty{false};
    std::vector<uint8_t> stateBuffer;
    MidiMessage midiIn[kMaxMidiEvents] = {};
    int32_t midiInCount = 0;
    MidiMessage midiOut[kMaxMidiEvents] = {};
    // Host-side output events, built from midiOut by the block frame.
    vst2::VstMidiEvent hostMidiEvents[kMaxMidiEvents] = {};
    vst2::VstEvent* hostEventPointers[kMaxMidiEvents] = {};
    vst2::VstEventList<kMaxMidiEvents> hostEvents = {};
    int32_t midiOutCount = 0;

protected:
    // Sends a request to the host when both hostCallback and effect are set;
    // answers 0 otherwise.
    intptr_t callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

private:
    void storeNormalized(int32_t index, float normalized);
};

// Defined once in each plug-in library (the de-esser defines it for Quessa):
// constructs that library's plug-in object. The entry point calls it.
Plugin* createPlugin();

} // namespace qvx
