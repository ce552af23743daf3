// The abstract plug-in base class: host link, the plug-in's description, value
// cells, programs, state chunk, lifecycle, processing context, fixed-size MIDI
// buffers and the picture of its meters a host may show. It knows no plug-in format: each
// format adapter drives a plug-in only through its public face and reaches its host through
// a HostLink.
#pragma once

#include "framework/Description.h"
#include "framework/HostLink.h"
#include "framework/MeterPicture.h"
#include "framework/Parameter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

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

// Most bytes a plug-in adds to its state chunk after the parameter values.
constexpr uint32_t kMaxExtraStateBytes = 1024;
// Largest state chunk of any plug-in: header, one entry per parameter with its identifier
// cut to 255 bytes, the extra section's length and the extra section.
constexpr size_t kMaxStateBytes =
    12 + static_cast<size_t>(kMaxParameters) * (1 + 255 + 4 + 4) + 4 + kMaxExtraStateBytes;

// What a plug-in made of a text typed for one of its parameters.
enum class TextReading : int32_t {
    Unread = 0,  // left to the parameter's own reading (Parameter::fromTypedText)
    Value = 1,   // the plain value it names
    NoValue = 2, // it names no value of that parameter
};

// A saved state chunk: bytes owned by the plug-in, valid until its next save or its end.
struct StateChunk {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The plug-in base class. Its public operations are the one face every format adapter
// drives a plug-in through: lifecycle, parameters by index (values, texts), programs, state,
// the description, and the block. A plug-in implements the protected hooks (prepare, reset,
// process, ...); the base calls them. Nothing here allocates but renderDisplay, on the host's
// GUI thread: the value cells, the state chunk, the MIDI lists and the meters' history are
// fixed storage inside the object.
class Plugin {
public:
    explicit Plugin(const PluginDescription& description);
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // ---- Description ---------------------------------------------------------------------
    const PluginDescription& description() const { return desc; }
    int32_t numParameters() const { return parameterCount; }
    // The parameter at index, which must be valid (0 .. numParameters() - 1).
    const Parameter& parameter(int32_t index) const { return desc.parameters[index]; }
    int32_t latency() const { return desc.latency; }
    int32_t tailSize() const { return desc.tail; }

    // ---- Parameter values (any thread; real-time safe) ------------------------------------
    // A single relaxed load; 0 outside the range.
    float getParameterNormalized(int32_t index) const;
    // The current value in plain units; 0 outside the range.
    float getParameterPlain(int32_t index) const;
    // Clamp, store, then parameterChanged. Out-of-range indices are ignored.
    void setParameterNormalized(int32_t index, float value);
    void setParameterPlain(int32_t index, float plain);

    // ---- Parameter texts (control threads; no allocation) ---------------------------------
    // Display text of the current value into text (capacity bytes, always terminated): the
    // plug-in's own text or the parameter's default text. False (text empty) outside the
    // range.
    bool parameterText(int32_t index, char* text, size_t capacity);
    // Display text of any normalized value (clamped), not only the current one, for hosts
    // that label a position before setting it: switches and lists name that value's step,
    // other kinds take the plug-in's own text or the default text. False (text empty)
    // outside the range.
    bool parameterTextOf(int32_t index, float normalized, char* text, size_t capacity);
    // The plain value a text typed into a host's field names, within the parameter's range:
    // the plug-in's own reading of its texts, or the parameter's (Parameter::fromTypedText)
    // where it leaves that. Sets nothing. False when the text names no value, is null or not
    // terminated within kMaxParameterTextChars, or the index is outside the range.
    bool parameterValueOf(int32_t index, const char* text, float& plain) const;
    // Sets the value a text names (Parameter::fromText); false when it names none or the
    // index is outside the range.
    bool parameterFromText(int32_t index, const char* text);

    // ---- Programs ------------------------------------------------------------------------
    int32_t numPrograms() const { return desc.numPrograms; }
    // Name of program index, or null outside the range.
    const char* programName(int32_t index) const;
    int32_t currentProgram() const { return program; }
    // Writes every value of the program, then asks for a reset; ignored outside the range.
    void setProgram(int32_t index);
    // Makes program index the current one without writing its values: for a host that restores
    // the program it showed beside a state chunk, which brings the values. Ignored outside the
    // range.
    void restoreProgramIndex(int32_t index);

    // ---- State chunk ---------------------------------------------------------------------
    // Writes the chunk into storage the object owns; valid until the next save.
    StateChunk saveState();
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

    // ---- The meters' picture (the host's GUI thread) ---------------------------------------
    // The description names meters to draw (MeterDisplay).
    bool offersDisplay() const { return picture.offered(); }
    // Draws the last seconds of the meters `width` pixels wide and at most `maxHeight` high
    // (MeterPicture::render): null when the plug-in offers no picture, for a size it refuses
    // or without the memory. Never twice at once; the image stays valid until the next call.
    const DisplayImage* renderDisplay(uint32_t width, uint32_t maxHeight) {
        return picture.render(width, maxHeight);
    }

    // ---- Host link ---------------------------------------------------------------------
    // The link stays owned by the adapter and must outlive its use; null unlinks.
    void linkHost(HostLink* link) { hostLink = link; }
    HostLink* linkedHost() const { return hostLink; }

    // ---- Block frame (host audio thread) ---------------------------------------
    // Queues one MIDI message for the next block; false when the list is full.
    bool queueMidiIn(const MidiMessage& message);
    void runBlock(float** inputs, float** outputs, int32_t numSamples);

protected:
    // ---- What a plug-in implements, in this order -------------------------------------
    virtual void prepare(double sampleRate, int32_t maxBlockSize);
    virtual void reset();
    virtual void process(ProcessBlock& block) = 0;
    virtual void parameterChanged(int32_t index, float plainValue);
    // Writes the plug-in's own bytes (at most capacity) after the values; returns their count.
    virtual uint32_t writeExtraState(uint8_t* extra, uint32_t capacity);
    virtual void readExtraState(const uint8_t* data, uint32_t size);
    virtual void stateRestored(uint32_t extraSize);
    // The plug-in's own display text of a plain value (capacity bytes, always terminated);
    // false leaves it to the parameter's default text.
    virtual bool formatParameterValue(int32_t index, float plainValue, char* text, size_t capacity);
    // The plug-in's own reading of a text typed for a parameter (valid index, text
    // terminated within kMaxParameterTextChars), so that its display texts read back as the
    // values they show; Unread leaves it to the parameter's own reading. Control threads,
    // no allocation.
    virtual TextReading readParameterText(int32_t index, const char* text, float& plain) const;

    // ---- What a plug-in may call -------------------------------------------------------
    // Reports a value cell to the host (its meters, or every value after a reset). The index
    // must be valid. Real-time safe.
    void automateHost(int32_t index);
    // Hands the picture one reading of the meters (plain units) covering `seconds` of audio:
    // every reading, at the rate the plug-in takes them, not only those it reports. The
    // threshold is read from its value cell; the linked host hears when the picture changed.
    // Real-time safe: a few stores; nothing when the plug-in offers no picture.
    void recordMeterReading(float gainReduction, float detector, float seconds);
    // Queues one MIDI message for the host at the end of the block (only plug-ins that send
    // MIDI); false when the list is full. Audio thread, inside process.
    bool queueMidiOut(const MidiMessage& message);

private:
    void storeNormalized(int32_t index, float normalized);
    void prepareIfNeeded(int32_t fallbackBlockSize);

    const PluginDescription& desc;
    int32_t parameterCount = 0; // the description's, within kMaxParameters
    // Normalized value cells, one per parameter. Written and read whole, without ordering.
    std::atomic<float> paramValues[kMaxParameters];
    int32_t program = 0;
    // Raised (release) after a program switch or chunk load has written its
    // cells; the block frame exchanges it (acquire-release) and resets.
    std::atomic<bool> stateDirty{false};
    uint8_t stateBuffer[kMaxStateBytes] = {};
    MidiMessage midiIn[kMaxMidiEvents] = {};
    int32_t midiInCount = 0;
    MidiMessage midiOut[kMaxMidiEvents] = {};
    int32_t midiOutCount = 0;
    HostLink* hostLink = nullptr;
    MeterPicture picture;
    // Changed by the host only while nothing is processed; a block prepares when needed.
    double rate = 44100.0;
    int32_t blockSize = 128;
    bool prepared = false;
};

} // namespace qvx
