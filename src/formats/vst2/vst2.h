// The VST 2.x binary interface as the host sees it: records, opcodes and
// flags, declared here from their published layouts. A leaf header: it
// includes nothing of the project, so the framework may use it for the host
// link without a dependency loop. The static_asserts pin every size and the
// offsets hosts rely on, so a layout slip fails the build on each target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst2 {

// Declared ahead because the function types below take a pointer to the record that will itself
// hold such functions.
struct AEffect;

using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                             int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                   int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);

// A four-character code, first character in the most significant byte.
constexpr int32_t fourCC(char a, char b, char c, char d) {
    // Each character passes through uint8_t first, because a char may be signed and a negative one
    // would fill the higher bytes with ones. The shifts are done unsigned so a first character of
    // 0x80 or more does not shift into a sign bit.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

constexpr int32_t kEffectMagic = fourCC('V', 's', 't', 'P');
// The bytes are 'V' 0x56, 's' 0x73, 't' 0x74 and 'P' 0x50, so this pin also proves the byte order
// of fourCC.
static_assert(kEffectMagic == 0x56737450, "effect magic");

// The record host and plug-in share. The host reads it by offset, so fields may not be moved,
// resized or inserted. Entry.cpp allocates it zeroed and fills it before handing it over, which
// leaves the reserved fields at zero.
struct AEffect {
    int32_t magic;
    // On 64-bit targets four bytes of padding precede this pointer, which moves it from offset 4
    // to offset 8.
    DispatcherProc dispatcher;
    ProcessProc process;
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    // The two reserved slots are as wide as a pointer, so they take 16 bytes on 64-bit targets and
    // 8 on 32-bit ones.
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // Entry.cpp stores the Plugin pointer here. As a void pointer it carries no type, so it must
    // be cast back to exactly Plugin*.
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    // The processing function Entry.cpp installs. It leaves the older process slot and the double
    // precision slot null.
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    // Pads the record to its full size: 136 + 56 = 192 bytes on 64-bit targets and 88 + 56 = 144
    // on 32-bit ones.
    char future[56];
};

// Effect flags.
constexpr int32_t effFlagsHasEditor = 1 << 0;
// Entry.cpp sets this bit and the next on each record, 16 | 32 = 48, and adds the synth bit for a
// synth: 48 | 256 = 304.
constexpr int32_t effFlagsCanReplacing = 1 << 4;
constexpr int32_t effFlagsProgramChunks = 1 << 5;
constexpr int32_t effFlagsIsSynth = 1 << 8;
constexpr int32_t effFlagsNoSoundInStop = 1 << 9;
// Belongs with processDoubleReplacing: the bit must stay clear while that pointer is null, as it
// is in the record Entry.cpp fills.
constexpr int32_t effFlagsCanDoubleReplacing = 1 << 12;

// Every event starts with type and byteSize.
struct VstEvent {
    // Tells the reader which record really lies behind a VstEvent pointer, so it has to be checked
    // before the data is interpreted.
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    // Stands for whatever the concrete event type keeps after the common header. For a MIDI event
    // these 16 bytes run from noteLength to reserved2.
    char data[16];
};

// HostConnection writes this value into each event it sends.
constexpr int32_t kVstMidiType = 1;
constexpr int32_t kVstSysExType = 6;

// Starts with the same four fields as VstEvent, at the same offsets, because event lists hold
// VstEvent pointers and HostConnection casts these records to that type.
struct VstMidiEvent {
    int32_t type;
    // HostConnection stores the size of the whole record here, 32.
    int32_t byteSize;
    // The event's position inside the block, counted in sample frames.
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    // A MIDI message has at most three bytes here; HostConnection sets the fourth to zero.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// The event list as declared by the interface: two pointer slots, really
// numEvents of them.
struct VstEvents {
    // The true length of the list. A reader has to go by this count and not by the declared size
    // of the array.
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

// An event list with room for N pointers, laid out like VstEvents.
template <int N> struct VstEventList {
    // Only the array's length depends on N, so a pointer to this record can be handed over where
    // the host expects VstEvents. HostConnection uses it to keep a fixed list as a member instead
    // of allocating one for each hand-over.
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[N];
};

// Filled by the host and returned as an address from audioMasterGetTime. Several fields mean
// something only when their bit in flags is set, so flags has to be read before them.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    // Mixes two kinds of bits: the state of the transport, such as playing, and the validity of
    // the fields above.
    int32_t flags;
};

// VstTimeInfo flags.
constexpr int32_t kVstTransportChanged = 1;
// This bit and the next two report what the transport is doing; they do not tell whether a field
// is filled in.
constexpr int32_t kVstTransportPlaying = 2;
constexpr int32_t kVstTransportCycleActive = 4;
constexpr int32_t kVstTransportRecording = 8;
constexpr int32_t kVstAutomationWriting = 64;
constexpr int32_t kVstAutomationReading = 128;
// From here on the bits mark fields as valid. The same bits serve as the request: HostConnection
// passes the wanted ones as the value of audioMasterGetTime and tests them again in the answer,
// since the host may leave some out.
constexpr int32_t kVstNanosValid = 256;
constexpr int32_t kVstPpqPosValid = 512;
constexpr int32_t kVstTempoValid = 1024;
constexpr int32_t kVstBarsValid = 2048;
constexpr int32_t kVstCyclePosValid = 4096;
constexpr int32_t kVstTimeSigValid = 8192;
constexpr int32_t kVstSmpteValid = 16384;
constexpr int32_t kVstClockValid = 32768;

// Describes one input or output pin. The sizes add up without padding: 64 + 4 + 4 + 8 + 48 = 128
// bytes.
struct VstPinProperties {
    // Holds 63 characters and the NUL, which is why kPropertiesLabelChars in TextCopy.h is 63.
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    // Holds 7 characters and the NUL, matching kPropertiesShortLabelChars.
    char shortLabel[8];
    char future[48];
};

constexpr int32_t kVstPinIsActive = 1;
constexpr int32_t kVstPinIsStereo = 2;
constexpr int32_t kVstPinUseSpeaker = 4;

// Describes one parameter's steps, range and labels. The flags tell which groups of fields the
// host may use; a field whose flag is clear carries no information.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    // The integer range counts only together with kVstParameterUsesIntegerMinMax.
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    // Four 16-bit fields in a row fill offsets 104 to 111, so the category label starts at 112
    // with no gap.
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    // Room for 23 characters and the NUL.
    char categoryLabel[24];
    char future[16];
};

// Flags for VstParameterProperties; they are separate bits and can be combined.
constexpr int32_t kVstParameterIsSwitch = 1;
constexpr int32_t kVstParameterUsesIntegerMinMax = 2;
constexpr int32_t kVstParameterUsesFloatStep = 4;
constexpr int32_t kVstParameterUsesIntStep = 8;
constexpr int32_t kVstParameterSupportsDisplayIndex = 16;
constexpr int32_t kVstParameterSupportsDisplayCategory = 32;
constexpr int32_t kVstParameterCanRamp = 64;

// Host callback opcodes (plug-in to host).
enum HostOpcode : int32_t {
    // The numbers are part of the binary interface and have gaps, so each is written out;
    // inserting a name must not shift the others.
    audioMasterAutomate = 0,
    // Entry.cpp asks this first, with a null effect because no record exists yet, and makes no
    // instance when the answer is 0.
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    // The value argument carries the wanted validity bits, and the result is the address of a
    // VstTimeInfo or 0.
    audioMasterGetTime = 7,
    // The pointer argument carries the event list.
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Dispatcher opcodes (host to plug-in).
enum EffectOpcode : int32_t {
    // As with the host opcodes, the numbers are fixed by the interface and must not be renumbered.
    effOpen = 0,
    // The last request for a record: the object and the host connection end with it, so the host
    // may not use the record afterwards.
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effGetSpeakerArrangement = 69,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Plug-in categories (effGetPlugCategory).
constexpr int32_t kPlugCategUnknown = 0;
// These values answer a request and are not bits, so they cannot be combined.
constexpr int32_t kPlugCategEffect = 1;
constexpr int32_t kPlugCategSynth = 2;

// Process precision (effSetProcessPrecision).
constexpr int32_t kVstProcessPrecision32 = 0;
// Would need processDoubleReplacing, which Entry.cpp leaves null.
constexpr int32_t kVstProcessPrecision64 = 1;

// ---- Layout pins -----------------------------------------------------------

constexpr bool k64 = sizeof(void*) == 8;

// The pins below know two layouts and choose with k64. Any other pointer size would be measured
// against the 32-bit numbers, so it is refused here first.
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "32- or 64-bit targets only");
static_assert(sizeof(AEffect) == (k64 ? 192 : 144), "AEffect size");
static_assert(offsetof(AEffect, magic) == 0, "AEffect::magic");
static_assert(offsetof(AEffect, dispatcher) == (k64 ? 8 : 4), "AEffect::dispatcher");
static_assert(offsetof(AEffect, process) == (k64 ? 16 : 8), "AEffect::process");
static_assert(offsetof(AEffect, setParameter) == (k64 ? 24 : 12), "AEffect::setParameter");
static_assert(offsetof(AEffect, getParameter) == (k64 ? 32 : 16), "AEffect::getParameter");
static_assert(offsetof(AEffect, numPrograms) == (k64 ? 40 : 20), "AEffect::numPrograms");
static_assert(offsetof(AEffect, numParams) == (k64 ? 44 : 24), "AEffect::numParams");
static_assert(offsetof(AEffect, numInputs) == (k64 ? 48 : 28), "AEffect::numInputs");
static_assert(offsetof(AEffect, numOutputs) == (k64 ? 52 : 32), "AEffect::numOutputs");
static_assert(offsetof(AEffect, flags) == (k64 ? 56 : 36), "AEffect::flags");
// On 64-bit targets flags ends at 60 and a pointer-sized field needs a multiple of 8, hence 64. On
// 32-bit targets it follows directly, 36 + 4 = 40.
static_assert(offsetof(AEffect, resvd1) == (k64 ? 64 : 40), "AEffect::resvd1");
static_assert(offsetof(AEffect, resvd2) == (k64 ? 72 : 44), "AEffect::resvd2");
static_assert(offsetof(AEffect, initialDelay) == (k64 ? 80 : 48), "AEffect::initialDelay");
static_assert(offsetof(AEffect, realQualities) == (k64 ? 84 : 52), "AEffect::realQualities");
static_assert(offsetof(AEffect, offQualities) == (k64 ? 88 : 56), "AEffect::offQualities");
static_assert(offsetof(AEffect, ioRatio) == (k64 ? 92 : 60), "AEffect::ioRatio");
// No padding is needed here on either target: 92 + 4 = 96 and 60 + 4 = 64.
static_assert(offsetof(AEffect, object) == (k64 ? 96 : 64), "AEffect::object");
static_assert(offsetof(AEffect, user) == (k64 ? 104 : 68), "AEffect::user");
static_assert(offsetof(AEffect, uniqueID) == (k64 ? 112 : 72), "AEffect::uniqueID");
static_assert(offsetof(AEffect, version) == (k64 ? 116 : 76), "AEffect::version");
static_assert(offsetof(AEffect, processReplacing) == (k64 ? 120 : 80), "AEffect::processReplacing");
static_assert(offsetof(AEffect, processDoubleReplacing) == (k64 ? 128 : 84),
              "AEffect::processDoubleReplacing");
static_assert(offsetof(AEffect, future) == (k64 ? 136 : 88), "AEffect::future");

static_assert(offsetof(VstEvents, numEvents) == 0, "VstEvents::numEvents");
static_assert(offsetof(VstEvents, reserved) == (k64 ? 8 : 4), "VstEvents::reserved");
// The 64-bit offset comes from 4 bytes of count, 4 of padding and 8 of the reserved slot.
static_assert(offsetof(VstEvents, events) == (k64 ? 16 : 8), "VstEvents::events");
// One length stands for all, because the offset of the array does not depend on N.
static_assert(offsetof(VstEventList<1024>, events) == offsetof(VstEvents, events),
              "event list header matches VstEvents");

static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent size");
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8, "VstMidiEvent::deltaFrames");
static_assert(offsetof(VstMidiEvent, flags) == 12, "VstMidiEvent::flags");
static_assert(offsetof(VstMidiEvent, noteLength) == 16, "VstMidiEvent::noteLength");
static_assert(offsetof(VstMidiEvent, noteOffset) == 20, "VstMidiEvent::noteOffset");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent::midiData");
static_assert(offsetof(VstMidiEvent, detune) == 28, "VstMidiEvent::detune");
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29, "VstMidiEvent::noteOffVelocity");
static_assert(offsetof(VstMidiEvent, reserved2) == 31, "VstMidiEvent::reserved2");
// Equal sizes for the generic and the MIDI event: 16 bytes of header and 16 of content in both.
static_assert(sizeof(VstEvent) == 32, "VstEvent size");

// Eight doubles and six 32-bit integers give 64 + 24 = 88 bytes, the same on both targets, so
// these pins need no k64.
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo size");
static_assert(offsetof(VstTimeInfo, sampleRate) == 8, "VstTimeInfo::sampleRate");
static_assert(offsetof(VstTimeInfo, ppqPos) == 24, "VstTimeInfo::ppqPos");
static_assert(offsetof(VstTimeInfo, tempo) == 32, "VstTimeInfo::tempo");
static_assert(offsetof(VstTimeInfo, barStartPos) == 40, "VstTimeInfo::barStartPos");
static_assert(offsetof(VstTimeInfo, cycleStartPos) == 48, "VstTimeInfo::cycleStartPos");
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56, "VstTimeInfo::cycleEndPos");
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo::timeSigNumerator");
static_assert(offsetof(VstTimeInfo, timeSigDenominator) == 68, "VstTimeInfo::timeSigDenominator");
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80, "VstTimeInfo::samplesToNextClock");
static_assert(offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo::flags");

static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties size");
static_assert(offsetof(VstPinProperties, flags) == 64, "VstPinProperties::flags");
static_assert(offsetof(VstPinProperties, arrangementType) == 68,
              "VstPinProperties::arrangementType");
static_assert(offsetof(VstPinProperties, shortLabel) == 72, "VstPinProperties::shortLabel");
static_assert(offsetof(VstPinProperties, future) == 80, "VstPinProperties::future");

// Twelve bytes of float steps, 64 of label, 20 of integers, 8 of short label, 8 of 16-bit fields,
// 24 of category label and 16 of reserve make 152.
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties size");
static_assert(offsetof(VstParameterProperties, label) == 12, "VstParameterProperties::label");
static_assert(offsetof(VstParameterProperties, flags) == 76, "VstParameterProperties::flags");
static_assert(offsetof(VstParameterProperties, minInteger) == 80,
              "VstParameterProperties::minInteger");
static_assert(offsetof(VstParameterProperties, maxInteger) == 84,
              "VstParameterProperties::maxInteger");
static_assert(offsetof(VstParameterProperties, stepInteger) == 88,
              "VstParameterProperties::stepInteger");
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92,
              "VstParameterProperties::largeStepInteger");
static_assert(offsetof(VstParameterProperties, shortLabel) == 96,
              "VstParameterProperties::shortLabel");
static_assert(offsetof(VstParameterProperties, displayIndex) == 104,
              "VstParameterProperties::displayIndex");
static_assert(offsetof(VstParameterProperties, category) == 106,
              "VstParameterProperties::category");
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108,
              "VstParameterProperties::numParametersInCategory");
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112,
              "VstParameterProperties::categoryLabel");
// The category label ends at 112 + 24 = 136.
static_assert(offsetof(VstParameterProperties, future) == 136, "VstParameterProperties::future");

} // namespace vst2
