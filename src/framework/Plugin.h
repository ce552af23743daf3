// The abstract plug-in base class: host link, identity, parameter registry and
// programs, state chunk, lifecycle, processing context and fixed-size MIDI
// buffers. It knows no plug-in format: each format adapter drives a plug-in only
// through this class and reaches its host through a HostLink.
#pragma once

#include "framework/HostLink.h"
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

// A plug-in's four-character identifier as one number, first character in the high byte.
constexpr int32_t fourCharCode(char a, char b, char c, char d) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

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

    // ---- Lifecycle (host control thread, while nothing is processed) -----------------
    // A new rate or block size takes effect at the next switch-on or block, which prepares.
    void setSampleRate(double rate);
    void setMaxBlockSize(int32_t frames);
    // Switch-on: prepares when the rate or block size changed, always resets, and drops MIDI
    // that arrived while the plug-in was off.
    void activate();
    // Asks for a reset at the start of the next block, inside the block's floating-point
    // mode, as after a program switch. Real-time safe.
    void requestReset() { stateDirty.store(true, std::memory_order_release); }
    double sampleRate() const { return rate; }
    int32_t maxBlockSize() const { return blockSize; }
    bool isPrepared() const { return prepared; }

    // ---- Host link ---------------------------------------------------------------------
    // The link stays owned by the adapter and must outlive its use; null unlinks.
    void linkHost(HostLink* link) { hostLink = link; }
    HostLink* linkedHost() const { return hostLink; }

    // ---- Block frame (host audio thread) ---------------------------------------
    // Queues one MIDI message for the next block; false when the list is full.
    bool queueMidiIn(const MidiMessage& message);
    void runBlock(float** inputs, float** outputs, int32_t numSamples);

    // ---- Members, in this order ----------------------------------------------------
    const char* effectName = "";
    const char* vendorName = "";
    int32_t uniqueId = 0;
    int32_t version = 0;
    // The CLAP edition's identity: a stable reverse-domain id and the null-terminated list
    // of CLAP feature words (constant texts, not owned).
    const char* clapId = "";
    const char* const* clapFeatures = nullptr;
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
    // Raised (release) after a program switch or chunk load has written its
    // cells; the block frame exchanges it (acquire-release) and resets.
    std::atomic<bool> stateDirty{false};
    std::vector<uint8_t> stateBuffer;
    MidiMessage midiIn[kMaxMidiEvents] = {};
    int32_t midiInCount = 0;
    MidiMessage midiOut[kMaxMidiEvents] = {};
    int32_t midiOutCount = 0;

private:
    void storeNormalized(int32_t index, float normalized);
    void prepareIfNeeded(int32_t fallbackBlockSize);

    HostLink* hostLink = nullptr;
    // Changed by the host only while nothing is processed; a block prepares when needed.
    double rate = 44100.0;
    int32_t blockSize = 128;
    bool prepared = false;
};

// Defined once in each plug-in library (the de-esser defines it for Quessa):
// constructs that library's plug-in object. The entry point calls it.
Plugin* createPlugin();

} // namespace qvx
