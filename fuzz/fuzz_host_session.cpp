// Fuzz target: a whole host session as a script of requests.
//
// Each step of the script is one request a host may send through the effect
// record: a dispatcher opcode (with bounded index and value, texts, event lists,
// chunks and records where the opcode takes them), a parameter set or get with
// any float, a change of transport answer, or an audio block of any size with
// separate, in-place or crossed buffers and any sample values. Pointers are
// only ever those the request allows: null or a buffer of the documented size.
//
// After every step: every parameter reads within 0..1, texts are terminated
// within their bound and nothing is written past it, answers lie in their
// documented sets, and the samples of a block are finite whenever every sample
// that went in since the plug-in last reset was finite and not absurdly loud.
//
// Every script runs on Quessa and then on Quessa Mono, whose blocks have one
// channel each way (crossing channels is in place there).
#include "FuzzSupport.h"

#include <climits>
#include <memory>

namespace quessa::fuzz {
namespace {

// Bounds the requests in one session, while kMaxFramesPerSession below bounds its audio. At 12288
// frames the budget covers three blocks of kMaxBlock, so a script made of large blocks runs out of
// audio long before it runs out of steps.
constexpr int32_t kMaxSteps = 256;
constexpr int64_t kMaxFramesPerSession = 12288;
constexpr int32_t kMaxBlock = 4096;

// Opcodes whose handling is checked in detail; every other number in -2..81
// is sent with a null pointer.
enum : int32_t {
    // The opcode is the drawn byte modulo kOpcodeSpan plus kFirstOpcode, which gives -2 to 81. A
    // byte of 85, for example, leaves 1 and sends opcode -1. Changing one constant shifts the
    // upper end as well.
    kFirstOpcode = -2,
    kOpcodeSpan = 84,
};

// Texts that mean something to the plug-in, and near misses.
const char* const kTexts[] = {"receiveVstEvents",
                              "receiveVstMidiEvent",
                              "sendVstEvents",
                              "sendVstMidiEvent",
                              "receiveVstTimeInfo",
                              "bypass",
                              "offline",
                              "Bypass",
                              "receiveVstTimeInfo ",
                              "",
                              "Output",
                              "Delta",
                              "Detector",
                              "delta",
                              "Bell",
                              "Shelf",
                              "On",
                              "1",
                              "0",
                              "-1",
                              "8000 Hz",
                              "  -3.5dB",
                              "nan",
                              "-nan",
                              "inf",
                              "-inf",
                              "1e39",
                              "-1e39",
                              "1e-45",
                              "0x1p-3",
                              "1e400",
                              "99999999999999999999999999999999999999999999"};

// Besides ordinary rates, the table holds zero, negative, fractional, subnormal, near-overflow,
// infinite and NaN values. A rate from here does not taint the session, so output from finite
// samples must stay finite after any of them.
const float kSampleRates[] = {44100.0f,  48000.0f,  96000.0f, 192000.0f, 22050.0f,  8000.0f,
                              1000.0f,   1000.5f,   1001.0f,  0.0f,      -44100.0f, 1.0f,
                              384000.0f, 768000.0f, 1.0e7f,   1.0e9f,    3.0e38f,   1.0e-40f,
                              INFINITY,  -INFINITY, NAN};

// Serves two purposes: the size announced through effSetBlockSize and the frame count of an audio
// block. The two are drawn independently, so a block may be longer than the announced size. Many
// entries sit just beside a power of two, and zero and negative counts are really sent.
const int32_t kBlockSizes[] = {0,   -1,  -128, 1,   2,   3,    7,    8,    15,   16,  31,
                               33,  39,  40,   41,  63,  64,   127,  128,  129,  255, 256,
                               257, 500, 511,  512, 999, 1023, 1024, 1025, 2048, 4096};

// A host record of type T followed by a guard zone.
template <typename T> class GuardedRecord {
public:
    // The record part is filled with the canary as well as the guard zone, because untouched()
    // relies on it to tell whether the plug-in wrote anything at all.
    GuardedRecord() : bytes_(sizeof(T) + kCanaryBytes, kCanary) {}
    void* data() { return bytes_.data(); }
    // The bytes mean something only once the plug-in has filled the record; until then every field
    // reads as canary bytes. Callers therefore look at it only after an answer of 1.
    const T& record() const { return *reinterpret_cast<const T*>(bytes_.data()); }
    // Covers the record and its guard zone together. A write that happens to store the canary
    // value goes unnoticed.
    bool untouched() const {
        for (uint8_t b : bytes_) {
            if (b != kCanary) {
                return false;
            }
        }
        return true;
    }
    // Starts at sizeof(T), so it holds whether or not the record itself was filled and can run
    // after every request, refused or not.
    void checkGuard(int32_t opcode) const {
        for (size_t i = sizeof(T); i < bytes_.size(); ++i) {
            require(bytes_[i] == kCanary, "record written past its end", opcode);
        }
    }

private:
    std::vector<uint8_t> bytes_;
};

// Looks at no more than the given number of bytes, where strlen would run on past an unterminated
// field. With a bound of 8, a NUL at index 7 passes and one at index 8 is not seen.
bool terminatedWithin(const char* text, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        if (text[i] == '\0') {
            return true;
        }
    }
    return false;
}

// One plug-in instance driven by one script. Besides sending requests it models what the plug-in
// should remember: tainted_ says that extreme samples may still be in its state, and resetPending_
// says that the next processed block starts from a reset. A new request that resets the plug-in
// must update one of the two, or later finite checks are skipped or judged wrongly.
class Session {
public:
    Session(const uint8_t* data, size_t size, const Plugin& plugin)
        : host_(plugin), in_(data, size) {
        // Both counts are read once and serve as the valid ranges for the whole session, so a
        // plug-in that changed them while running would be judged against the old ones.
        numParams_ = host_.effect->numParams;
        numPrograms_ = host_.effect->numPrograms;
    }

    // Parameters are checked after each step whatever its kind, since programs, chunks and texts
    // can change them as well as a direct set.
    void run() {
        for (int32_t step = 0; step < kMaxSteps && !in_.empty(); ++step) {
            runStep();
            host_.checkParameters();
        }
        // The session always ends with a block, so every script is heard.
        processBlock(64);
    }

private:
    // ---- Bounded choices -----------------------------------------------------------

    int32_t index(int32_t count) { return indexAround(in_, count); }

    // Bytes below 250 give -3 to 12: 37 leaves 5 modulo 16 and yields 2. The six bytes from 250 up
    // select kFar, so 252 yields -1. Every result fits in 32 bits, which lets callers narrow it
    // without loss.
    intptr_t smallValue() {
        const uint8_t b = in_.u8();
        if (b >= 250) {
            static const intptr_t kFar[] = {INT32_MIN, INT32_MAX, -1, 1 << 20, 4096, 65536};
            return kFar[b - 250];
        }
        return static_cast<intptr_t>(b % 16) - 3;
    }

    // A NUL-terminated text in a buffer of exactly its size.
    std::unique_ptr<char[]> text() {
        std::vector<uint8_t> bytes;
        // Half the byte values choose from the 32 known texts, the other half ask for 0 to 47 raw
        // bytes. A byte of 130, for instance, asks for 34.
        const uint8_t b = in_.u8();
        if (b < 128) {
            const char* known = kTexts[b % (sizeof kTexts / sizeof kTexts[0])];
            bytes.assign(known, known + std::strlen(known));
        } else {
            bytes = in_.bytes(b % 48);
        }
        // The allocation ends right at the terminator, so a memory checker can catch a plug-in
        // that reads even one byte beyond it.
        std::unique_ptr<char[]> out(new char[bytes.size() + 1]);
        // Fuzzed bytes may hold NULs: the text ends at the first, as in C.
        if (!bytes.empty()) {
            // An empty vector may return a null data pointer, and memcpy must not be given one
            // even for zero bytes, hence the test around the copy.
            std::memcpy(out.get(), bytes.data(), bytes.size());
        }
        out[bytes.size()] = '\0';
        return out;
    }

    // ---- Steps ---------------------------------------------------------------------------

    void runStep() {
        // The case counts are weights: of sixteen outcomes five dispatch an opcode, three process
        // audio and two set a parameter. The remaining six go one each to transport, events, text
        // to parameter, chunks, rate or block size, and the program or mains switch.
        switch (in_.u8() % 16) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            return dispatchStep();
        case 5:
        case 6:
            return host_.set(index(numParams_), oddFloat(in_));
        case 7:
            return transportStep();
        case 8:
        case 9:
        case 10: {
            const uint8_t b = in_.u8();
            // Bytes below 200 take a size from the table; the rest draw any size from 1 to 4096. A
            // 16-bit draw of 5000 leaves 904 and gives 905 frames.
            return processBlock(b < 200 ? in_.pick(kBlockSizes)
                                        : static_cast<int32_t>(in_.u16() % kMaxBlock) + 1);
        }
        case 11:
            return eventsStep();
        case 12:
            return string2ParameterStep();
        case 13:
            return chunkStep();
        case 14:
            return rateStep();
        default: {
            // Both opcodes are also reachable through dispatchStep, but there each is one value
            // among 84. This case makes resets and program changes frequent enough to mix with
            // audio.
            const int32_t opcode = in_.u8() % 2 == 0 ? vst2::effSetProgram : vst2::effMainsChanged;
            return dispatchOpcode(opcode);
        }
        }
    }

    void dispatchStep() {
        dispatchOpcode(static_cast<int32_t>(in_.u8() % kOpcodeSpan) + kFirstOpcode);
    }

    // Opcodes that write through or read from a pointer are routed to a step that supplies a
    // buffer of the right size. An opcode that needs a buffer must get its own case here, since
    // the default sends null.
    void dispatchOpcode(int32_t opcode) {
        switch (opcode) {
        case vst2::effClose:
            return; // the session's end closes the instance
        case vst2::effSetProgram: {
            const intptr_t value = smallValue();
            host_.dispatch(opcode, 0, value);
            // Only a program in range counts as a change that leads to a reset. Values outside it
            // are still sent, and the plug-in must then go on reporting a current program in
            // range.
            const int32_t program = static_cast<int32_t>(value);
            if (program >= 0 && program < numPrograms_) {
                resetPending_ = true;
            }
            const intptr_t current = host_.dispatch(vst2::effGetProgram);
            require(current >= 0 && current < numPrograms_, "current program out of range",
                    static_cast<long>(current));
            return;
        }
        case vst2::effGetProgram: {
            const intptr_t current = host_.dispatch(opcode);
            require(current >= 0 && current < numPrograms_, "current program out of range",
                    static_cast<long>(current));
            return;
        }
        case vst2::effSetProgramName: {
            const auto name = text();
            // The text is freed when this case ends, so a plug-in that kept the pointer instead of
            // the characters would later read freed memory.
            host_.dispatch(opcode, 0, 0, name.get());
            return;
        }
        case vst2::effGetProgramName:
            // The number after the opcode is the size in bytes within which the plug-in must end
            // the text, and it differs from opcode to opcode.
            return textStep(opcode, 24, 0);
        case vst2::effGetProgramNameIndexed:
            return textStep(opcode, 24, index(numPrograms_));
        case vst2::effGetParamLabel:
        case vst2::effGetParamDisplay:
        case vst2::effGetParamName:
            return textStep(opcode, 31, index(numParams_));
        case vst2::effGetEffectName:
            return textStep(opcode, 32, 0);
        case vst2::effGetVendorString:
        case vst2::effGetProductString:
            return textStep(opcode, 64, 0);
        case vst2::effSetSampleRate:
        case vst2::effSetBlockSize:
            return rateStep();
        case vst2::effMainsChanged: {
            const intptr_t value = smallValue();
            host_.dispatch(opcode, 0, value);
            // Any nonzero value counts as resume, including -1. The taint is cleared here rather
            // than through resetPending_, because no block has to pass first. A value of 0 leaves
            // it in place, so suspending alone is not taken as a reset.
            if (value != 0) {
                tainted_ = false; // resume resets the plug-in there and then
            }
            return;
        }
        case vst2::effGetChunk:
        case vst2::effSetChunk:
            return chunkStep();
        case vst2::effProcessEvents:
            return eventsStep();
        case vst2::effString2Parameter:
            return string2ParameterStep();
        case vst2::effCanDo: {
            // The text is drawn even when null is sent, so whatever follows in the script is read
            // from the same position in both cases.
            const bool none = in_.u8() % 16 == 0;
            const auto capability = text();
            const intptr_t answer = host_.dispatch(opcode, 0, 0, none ? nullptr : capability.get());
            require(answer >= -1 && answer <= 1, "effCanDo answer", static_cast<long>(answer));
            require(!none || answer == 0, "effCanDo without text", static_cast<long>(answer));
            return;
        }
        case vst2::effCanBeAutomated: {
            const intptr_t answer = host_.dispatch(opcode, index(numParams_));
            require(answer == 0 || answer == 1, "effCanBeAutomated answer",
                    static_cast<long>(answer));
            return;
        }
        case vst2::effGetInputProperties:
        case vst2::effGetOutputProperties:
            return pinStep(opcode);
        case vst2::effGetParameterProperties:
            return parameterPropertiesStep();
        case vst2::effSetSpeakerArrangement:
        case vst2::effGetSpeakerArrangement:
        case vst2::effVendorSpecific:
            // Their value and ptr are host pointers; an unused request sends none.
            host_.dispatch(opcode, index(4), 0, nullptr, oddFloat(in_));
            return;
        default:
            host_.dispatch(opcode, index(numParams_), smallValue(), nullptr, oddFloat(in_));
            return;
        }
    }

    // Sends one request that returns text, with an index that may lie outside the range and, for
    // one byte value in eight, with no buffer. The expected answer depends on the opcode, while
    // the buffer check is shared by them all.
    void textStep(int32_t opcode, size_t bound, int32_t idx) {
        const bool none = in_.u8() % 8 == 0;
        TextBuffer buffer(bound);
        const intptr_t answer = host_.dispatch(opcode, idx, 0, none ? nullptr : buffer.data());
        bool valid = true;
        switch (opcode) {
        case vst2::effGetParamLabel:
        case vst2::effGetParamDisplay:
        case vst2::effGetParamName:
            valid = idx >= 0 && idx < numParams_;
            // Parameter texts answer 0 even for a bad index, so the answer alone does not show
            // whether a text was written. That is left to the buffer check below.
            require(answer == 0, "parameter text answer", static_cast<long>(answer));
            break;
        case vst2::effGetProgramNameIndexed:
            valid = idx >= 0 && idx < numPrograms_;
            require(answer == (valid ? 1 : 0), "indexed program name answer",
                    static_cast<long>(answer));
            break;
        case vst2::effGetProgramName:
            require(answer == 0, "program name answer", static_cast<long>(answer));
            break;
        default:
            require(answer == 1, "identity text answer", static_cast<long>(answer));
            break;
        }
        // A text is expected only when the index was in range and a buffer was handed over. For
        // opcodes without an index, valid keeps its initial true.
        buffer.check(valid && !none, opcode);
    }

    void pinStep(int32_t opcode) {
        // The count depends on the direction asked for, so an index valid for inputs is not
        // assumed valid for outputs.
        const int32_t pins = opcode == vst2::effGetInputProperties ? host_.effect->numInputs
                                                                   : host_.effect->numOutputs;
        const int32_t idx = index(pins);
        GuardedRecord<vst2::VstPinProperties> pin;
        const bool none = in_.u8() % 8 == 0;
        const intptr_t answer = host_.dispatch(opcode, idx, 0, none ? nullptr : pin.data());
        const bool valid = idx >= 0 && idx < pins && !none;
        require(answer == (valid ? 1 : 0), "pin properties answer", static_cast<long>(answer));
        pin.checkGuard(opcode);
        if (valid) {
            require(terminatedWithin(pin.record().label, sizeof pin.record().label) &&
                        terminatedWithin(pin.record().shortLabel, sizeof pin.record().shortLabel),
                    "pin label not terminated", idx);
        } else {
            // A refused request must leave the whole record alone, not merely answer 0. When null
            // was sent the plug-in never had the buffer, so this holds by itself.
            require(pin.untouched(), "pin properties written for an invalid request", idx);
        }
    }

    void parameterPropertiesStep() {
        const int32_t idx = index(numParams_);
        GuardedRecord<vst2::VstParameterProperties> properties;
        const bool none = in_.u8() % 8 == 0;
        const intptr_t answer = host_.dispatch(vst2::effGetParameterProperties, idx, 0,
                                               none ? nullptr : properties.data());
        // A null destination makes the request invalid even for a good index, so the expected
        // answer is then 0, as for an index out of range.
        const bool valid = idx >= 0 && idx < numParams_ && !none;
        require(answer == (valid ? 1 : 0), "parameter properties answer",
                static_cast<long>(answer));
        properties.checkGuard(vst2::effGetParameterProperties);
        if (valid) {
            const vst2::VstParameterProperties& p = properties.record();
            require(terminatedWithin(p.label, sizeof p.label) &&
                        terminatedWithin(p.shortLabel, sizeof p.shortLabel),
                    "parameter properties label not terminated", idx);
        } else {
            require(properties.untouched(), "parameter properties written for an invalid request",
                    idx);
        }
    }

    void string2ParameterStep() {
        const int32_t idx = index(numParams_);
        const bool none = in_.u8() % 16 == 0;
        const auto value = text();
        const intptr_t answer =
            host_.dispatch(vst2::effString2Parameter, idx, 0, none ? nullptr : value.get());
        const bool valid = idx >= 0 && idx < numParams_ && !none;
        // An answer of 0 is accepted even for a good index and text, since many of the texts are
        // not values the parameter can take. An answer of 1 is wrong when the index is out of
        // range or no text was sent.
        require(answer == 0 || (answer == 1 && valid), "effString2Parameter answer",
                static_cast<long>(answer));
    }

    // A VstEvents list of any count with exactly that many pointer slots, each
    // null or pointing at a complete 32-byte event of any type and offset.
    void eventsStep() {
        const uint8_t mode = in_.u8();
        if (mode % 16 == 0) {
            require(host_.dispatch(vst2::effProcessEvents) == 1, "effProcessEvents answer");
            return;
        }
        static const int32_t kCounts[] = {0,    1,    2,    3,    4,    16,   100,      -1,
                                          -100, 1023, 1024, 1025, 1500, 2049, INT32_MIN};
        // Modes below 128 give short lists of 0 to 23 events: 37 leaves 13. Higher modes take a
        // count from the table, where the negative ones have no slots behind them, so the plug-in
        // must not follow any pointer there.
        const int32_t count = mode < 128 ? static_cast<int32_t>(mode % 24) : in_.pick(kCounts);
        const size_t slots = count > 0 ? static_cast<size_t>(count) : 0;
        // Sized once before the loop, because the list stores addresses of its elements and
        // growing the vector would leave them dangling. It also has to outlive the dispatch below.
        std::vector<vst2::VstMidiEvent> events(slots);
        EventList list(count, slots);
        static const int32_t kTypes[] = {vst2::kVstMidiType,
                                         vst2::kVstMidiType,
                                         vst2::kVstMidiType,
                                         vst2::kVstSysExType,
                                         0,
                                         2,
                                         -1,
                                         0x7FFFFFFF};
        static const int32_t kOffsets[] = {0,   0,    1,    5,         -5,        40, 127,
                                           128, 4095, 4096, INT32_MAX, INT32_MIN, -1};
        for (size_t i = 0; i < slots; ++i) {
            vst2::VstMidiEvent& event = events[i];
            const uint8_t b = in_.u8();
            if (b == 255) {
                list.set(i, nullptr);
                continue;
            }
            // The same byte selects the type and the way the offset is drawn. With 128, the type
            // is entry 0, a MIDI event, and the offset is entry 11, INT32_MIN. Below 128 the
            // offset lies between -8 and 4191, which reaches past both ends of the largest block.
            event.type = kTypes[b % (sizeof kTypes / sizeof kTypes[0])];
            event.byteSize = static_cast<int32_t>(sizeof event);
            event.deltaFrames = b < 128 ? static_cast<int32_t>(in_.u16() % 4200) - 8
                                        : kOffsets[b % (sizeof kOffsets / sizeof kOffsets[0])];
            // All three bytes are unrestricted, so status bytes without the high bit and data
            // bytes above 127 reach the plug-in too.
            event.midiData[0] = static_cast<char>(in_.u8());
            event.midiData[1] = static_cast<char>(in_.u8());
            event.midiData[2] = static_cast<char>(in_.u8());
            list.set(i, &event);
        }
        require(host_.dispatch(vst2::effProcessEvents, 0, 0, list.list()) == 1,
                "effProcessEvents answer");
    }

    void chunkStep() {
        switch (in_.u8() % 6) {
        case 0: { // save, keep a copy as a host does
            const bool none = in_.u8() % 8 == 0;
            void* chunk = nullptr;
            // Saving and restoring each draw their index, 0 or 1, and the saved copy does not
            // record which was used. A chunk saved under one index must therefore load under the
            // other.
            const intptr_t size =
                host_.dispatch(vst2::effGetChunk, in_.u8() % 2, 0, none ? nullptr : &chunk);
            if (none) {
                require(size == 0, "effGetChunk without a destination", static_cast<long>(size));
                return;
            }
            require(size >= 12 && chunk != nullptr, "effGetChunk gave no chunk",
                    static_cast<long>(size));
            const auto* bytes = static_cast<const uint8_t*>(chunk);
            // The buffer belongs to the plug-in and may change with later requests, so the bytes
            // are copied before anything else is sent.
            saved_.assign(bytes, bytes + size);
            return;
        }
        case 1: { // restore the copy
            if (saved_.empty()) {
                return;
            }
            ExactBuffer copy(saved_.data(), saved_.size());
            // saved_ holds only bytes the plug-in produced, because the edits further down work on
            // a copy. Refusal is therefore a failure here, whatever was changed since the save.
            require(host_.dispatch(vst2::effSetChunk, in_.u8() % 2,
                                   static_cast<intptr_t>(copy.size()), copy.data()) == 1,
                    "a saved chunk does not load back");
            resetPending_ = true;
            return;
        }
        case 2: { // hand the plug-in's own buffer straight back
            void* chunk = nullptr;
            const intptr_t size = host_.dispatch(vst2::effGetChunk, 0, 0, &chunk);
            // Source and destination may be the same memory here, so the plug-in must not
            // overwrite its chunk buffer while it is still reading from it.
            require(host_.dispatch(vst2::effSetChunk, 0, size, chunk) == 1,
                    "the plug-in's own chunk does not load back");
            resetPending_ = true;
            return;
        }
        case 3: { // a null chunk with any size
            require(host_.dispatch(vst2::effSetChunk, 0, smallValue(), nullptr) == 0,
                    "a null chunk loaded");
            return;
        }
        default: { // arbitrary bytes, often a saved chunk with a few bytes changed
            std::vector<uint8_t> bytes;
            if (!saved_.empty() && in_.u8() % 2 == 0) {
                bytes = saved_;
                const uint8_t edits = in_.u8() % 4;
                for (uint8_t e = 0; e < edits; ++e) {
                    // The modulo is never by zero, because this branch requires a saved chunk and
                    // a saved chunk has at least 12 bytes. Two edits may land on the same byte.
                    const size_t at = in_.u16() % bytes.size();
                    bytes[at] = in_.u8();
                }
                // One draw in four cuts the chunk to a length from 0 up to its full size. With 100
                // bytes, a draw of 250 modulo 101 keeps 48.
                bytes.resize(in_.u8() % 4 == 0 ? in_.u16() % (bytes.size() + 1) : bytes.size());
            } else {
                bytes = in_.bytes(in_.u8());
            }
            ExactBuffer chunk(bytes.data(), bytes.size());
            // A negative count with a real buffer: a host's slip the plug-in refuses.
            const intptr_t size = in_.u8() % 16 == 0 ? -static_cast<intptr_t>(in_.u8()) - 1
                                                     : static_cast<intptr_t>(chunk.size());
            // A negative size lies between -1 and -256 and is sent along with the real pointer.
            // Otherwise the size matches the buffer exactly.
            const intptr_t answer = host_.dispatch(vst2::effSetChunk, 0, size, chunk.data());
            require(answer == 0 || answer == 1, "effSetChunk answer", static_cast<long>(answer));
            // An edited chunk may still be valid, so both answers are allowed. Only a loaded one
            // changes the plug-in's state, and assuming a reset after a refusal would drop a taint
            // that is still there.
            if (answer == 1) {
                resetPending_ = true;
            }
            return;
        }
        }
    }

    void rateStep() {
        if (in_.u8() % 2 == 0) {
            const uint8_t b = in_.u8();
            const float rate = b < 192 ? in_.pick(kSampleRates) : oddFloat(in_);
            host_.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
        } else {
            const uint8_t b = in_.u8();
            // Above the table half, the size is a small value times 97, mostly -291 to 1164. The
            // far values grow too, so 4096 becomes 397312.
            const intptr_t size =
                b < 128 ? static_cast<intptr_t>(in_.pick(kBlockSizes)) : smallValue() * 97;
            host_.dispatch(vst2::effSetBlockSize, 0, size);
        }
        resetPending_ = true; // the next block prepares, and preparing resets
    }

    void transportStep() {
        host_.answerTime = in_.u8() % 4 != 0;
        vst2::VstTimeInfo& t = host_.timeInfo;
        // All 32 flag bits are random, so fields can be marked valid while they hold nonsense.
        // None of this taints the session: a NaN tempo or a zero time signature must not make the
        // output of finite samples non-finite.
        t.flags = static_cast<int32_t>(in_.u32());
        t.samplePos = static_cast<double>(oddFloat(in_)) * 1.0e6;
        t.sampleRate = static_cast<double>(oddFloat(in_));
        t.ppqPos = static_cast<double>(oddFloat(in_));
        t.tempo = static_cast<double>(oddFloat(in_)) * 300.0;
        t.barStartPos = static_cast<double>(oddFloat(in_));
        t.cycleStartPos = static_cast<double>(oddFloat(in_));
        t.cycleEndPos = static_cast<double>(oddFloat(in_));
        static const int32_t kSignature[] = {4, 3, 7, 0, -1, INT32_MIN, INT32_MAX, 16};
        t.timeSigNumerator = in_.pick(kSignature);
        t.timeSigDenominator = in_.pick(kSignature);
    }

    // ---- Audio -------------------------------------------------------------------------

    void processBlock(int32_t frames) {
        // Blocks of zero or negative length cost nothing and are still sent. Others are cut to
        // what is left of the budget: 4096 frames with 1000 left become 1000. With nothing left
        // the call returns before touching any state.
        if (frames > 0) {
            if (framesLeft_ <= 0) {
                return;
            }
            frames = static_cast<int32_t>(frames < framesLeft_ ? frames : framesLeft_);
            framesLeft_ -= frames;
        }
        // At least one frame is allocated, so a request for zero or negative frames still carries
        // real buffers.
        AudioBlock block(in_, frames > 0 ? static_cast<size_t>(frames) : 1, host_.channels);
        const int32_t last = block.channels() - 1;
        float** inputArray = block.inputs;
        float** outputArray = block.outputs;
        switch (in_.u8() % 8) {
        case 0:
        case 1:
            break; // separate buffers
        case 2:
        case 3: // in place
            for (int32_t c = 0; c <= last; ++c) {
                block.outputs[c] = block.inputs[c];
            }
            break;
        case 4: // in place, channels crossed
            for (int32_t c = 0; c <= last; ++c) {
                // With two channels, output 0 is input 1 and output 1 is input 0. A plug-in that
                // finished one output channel before reading the other input would destroy samples
                // it still needs.
                block.outputs[c] = block.inputs[last - c];
            }
            break;
        case 5: // the last channel in place, any other separate
            block.outputs[last] = block.inputs[last];
            break;
        case 6: // a host that hands over a null channel
            block.outputs[in_.u8() % block.channels()] = nullptr;
            break;
        default: // no input array at all
            inputArray = nullptr;
            break;
        }

        host_.process(inputArray, outputArray, frames);
        // Returning here also keeps resetPending_ set, since an empty block does not carry out the
        // reset that is due.
        if (frames < 1) {
            return; // ignored: nothing to check
        }
        // The block began with a reset when one was due: what went in before
        // is forgotten; what went in now stays until the next reset.
        if (resetPending_) {
            tainted_ = false;
            resetPending_ = false;
        }
        // This must follow the reset handling, because the block's own samples arrive after the
        // reset. A loud block that starts with a reset leaves the session tainted, while a modest
        // one clears it and is checked at once. Without a reset the taint carries over from block
        // to block.
        tainted_ = tainted_ || !block.modest();
        if (!tainted_) {
            block.requireFiniteOutputs("output not finite from finite input");
        }
    }

    Host host_;
    ByteReader in_;
    int32_t numParams_ = 0;
    int32_t numPrograms_ = 0;
    bool tainted_ = false;
    // Set by requests whose reset waits for the next block, and cleared by the first block that is
    // actually processed.
    bool resetPending_ = false;
    int64_t framesLeft_ = kMaxFramesPerSession;
    // Last chunk saved in this session, empty until one is. It is both what restoring sends and
    // the starting point for edited chunks.
    std::vector<uint8_t> saved_;
};

} // namespace
} // namespace quessa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each plug-in gets a fresh session that reads the same bytes from the start, and the first is
    // destroyed before the second is created. The scripts can still diverge, because counts such
    // as channels and parameters steer how bytes are used.
    for (const quessa::fuzz::Plugin& plugin : quessa::fuzz::kPlugins) { // Quessa, Quessa Mono
        quessa::fuzz::Session session(data, size, plugin);
        session.run();
    }
    // Zero tells libFuzzer that the input ran normally; failures are reported by the checks, not
    // by this value.
    return 0;
}
