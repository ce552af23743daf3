// The effect record's dispatcher: every control request of the host arrives as an opcode
// and is answered by one small function per opcode behind one switch.
#include "formats/vst2/Dispatcher.h"

#include "formats/vst2/Callbacks.h"
#include "formats/vst2/TextCopy.h"
#include "framework/Plugin.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qvx::vst2 {
namespace {

// Half-open range check shared by the parameter opcodes that look up plugin.parameter(index) or
// ask for its text: with 3 parameters, 0 to 2 pass, while -1 and 3 fail. The lookups rely on it,
// so it has to run before them.
bool validParameter(const Plugin& plugin, int32_t index) {
    return index >= 0 && index < plugin.numParameters();
}

// ---- Lifecycle ----------------------------------------------------------------

intptr_t close(::vst2::AEffect* effect, Plugin* plugin) {
    // The record owns the object and its host connection: destroy the object first,
    // then the connection it used, then the record.
    effect->object = nullptr;
    // The link has to be read while the plug-in still exists, because linkedHost() cannot be
    // called once the object is deleted.
    HostLink* connection = plugin->linkedHost();
    delete plugin;
    delete connection;
    // free() pairs with the malloc family, so whatever creates the record has to allocate it that
    // way and not with new. From here on the effect pointer is dangling.
    std::free(effect);
    return 0;
}

// The rate arrives in the dispatcher's float argument opt, unlike the block size, which comes in
// the integer argument value.
intptr_t setSampleRate(Plugin& plugin, float rate) {
    plugin.setSampleRate(static_cast<double>(rate));
    return 0;
}

intptr_t setBlockSize(Plugin& plugin, intptr_t value) {
    plugin.setMaxBlockSize(static_cast<int32_t>(value));
    return 0;
}

// Switch-on; switching off changes nothing.
intptr_t mainsChanged(Plugin& plugin, intptr_t value) {
    if (value != 0) {
        plugin.activate();
    }
    return 0;
}

// ---- Programs --------------------------------------------------------------------

intptr_t setProgram(Plugin& plugin, intptr_t value) {
    plugin.setProgram(static_cast<int32_t>(value));
    return 0;
}

// Copies the current program's name into the host's buffer. The name starts as a valid text and is
// replaced just by a non-null one, so copyBounded gets no null pointer from here. The result is 0
// whether or not text was written.
intptr_t getProgramName(const Plugin& plugin, void* ptr) {
    if (ptr == nullptr) {
        return 0;
    }
    const char* name = "";
    if (plugin.numPrograms() == 0) {
        name = "Default";
    } else if (plugin.programName(plugin.currentProgram()) != nullptr) {
        name = plugin.programName(plugin.currentProgram());
    }
    copyBounded(static_cast<char*>(ptr), name, kProgramNameChars);
    return 0;
}

// Here the return value matters: 1 means the program exists, 0 that it does not. A plug-in without
// programs shows one program named "Default" at index 0, matching getProgramName; with 4 programs,
// indexes 0 to 3 answer 1.
intptr_t getProgramNameIndexed(const Plugin& plugin, int32_t index, void* ptr) {
    const char* name = nullptr;
    if (plugin.numPrograms() == 0) {
        if (index != 0) {
            return 0;
        }
        name = "Default";
    } else {
        if (index < 0 || index >= plugin.numPrograms()) {
            return 0;
        }
        name = plugin.programName(index);
    }
    // A null buffer skips the copy but still gets 1, so a host can ask whether an index exists
    // without fetching its name.
    if (ptr != nullptr) {
        copyBounded(static_cast<char*>(ptr), name, kProgramNameChars);
    }
    return 1;
}

// ---- Parameters ------------------------------------------------------------------

intptr_t getParamLabel(const Plugin& plugin, int32_t index, void* ptr) {
    // The text is the whole result: the opcode answers 0 either way, and the host's buffer stays
    // untouched when the index is out of range.
    if (validParameter(plugin, index) && ptr != nullptr) {
        copyBounded(static_cast<char*>(ptr), plugin.parameter(index).unit, kParamTextChars);
    }
    return 0;
}

intptr_t getParamDisplay(Plugin& plugin, int32_t index, void* ptr) {
    if (!validParameter(plugin, index)) {
        return 0;
    }
    // The value is formatted into a local buffer first, with one extra byte for the terminator, so
    // parameterText works within a known size and the host's buffer is written by the bounded copy
    // alone.
    char text[kParamTextChars + 1];
    plugin.parameterText(index, text, sizeof text);
    if (ptr != nullptr) {
        copyBounded(static_cast<char*>(ptr), text, kParamTextChars);
    }
    return 0;
}

intptr_t getParamName(const Plugin& plugin, int32_t index, void* ptr) {
    if (validParameter(plugin, index) && ptr != nullptr) {
        copyBounded(static_cast<char*>(ptr), plugin.parameter(index).name, kParamTextChars);
    }
    return 0;
}

intptr_t canBeAutomated(const Plugin& plugin, int32_t index) {
    if (!validParameter(plugin, index)) {
        return 0;
    }
    return plugin.parameter(index).automatable ? 1 : 0;
}

// The text goes to the plug-in's own reading (Parameter::fromText), which reads at most
// kHostTextChars characters.
static_assert(kHostTextChars == kMaxParameterTextChars, "the host's text bound is the plug-in's");

intptr_t string2Parameter(Plugin& plugin, int32_t index, const void* ptr) {
    if (ptr == nullptr) {
        return 0;
    }
    return plugin.parameterFromText(index, static_cast<const char*>(ptr)) ? 1 : 0;
}

// Fills the host's property record from the parameter's description. Returning 0 tells the host
// that the record was not filled.
intptr_t getParameterProperties(const Plugin& plugin, int32_t index, void* ptr) {
    if (!validParameter(plugin, index) || ptr == nullptr) {
        return 0;
    }
    auto* properties = static_cast<::vst2::VstParameterProperties*>(ptr);
    // Clearing comes first because the flags are built with |= below, and because fields that a
    // parameter kind does not set must read as zero.
    std::memset(properties, 0, sizeof(*properties));
    const Parameter& parameter = plugin.parameter(index);
    copyBounded(properties->label, parameter.name, kPropertiesLabelChars);
    copyBounded(properties->shortLabel, parameter.name, kPropertiesShortLabelChars);
    switch (parameter.kind) {
    case ParamKind::Integer:
    case ParamKind::Choice:
        // Integers and choices both become whole-number ranges with step 1: a range of 0.0 to 3.0
        // gives minInteger 0 and maxInteger 3. The large step is 1 as well, so coarse and fine
        // moves are the same.
        properties->flags |=
            ::vst2::kVstParameterUsesIntegerMinMax | ::vst2::kVstParameterUsesIntStep;
        properties->minInteger = static_cast<int32_t>(parameter.minValue);
        properties->maxInteger = static_cast<int32_t>(parameter.maxValue);
        properties->stepInteger = 1;
        properties->largeStepInteger = 1;
        break;
    case ParamKind::Boolean:
        properties->flags |= ::vst2::kVstParameterIsSwitch;
        break;
    // No flag is set, so the zeroed integer fields do not count as a range; the record still
    // carries the labels and the answer is 1.
    case ParamKind::Continuous:
        break;
    }
    return 1;
}

// ---- State chunk -----------------------------------------------------------------

intptr_t getChunk(Plugin& plugin, void* ptr) {
    if (ptr == nullptr) {
        return 0;
    }
    // The state's address goes out through ptr and its byte count is the return value. The bytes
    // are not copied here, so the storage behind chunk.data has to outlive this call for the host
    // to read it.
    const StateChunk chunk = plugin.saveState();
    *static_cast<void**>(ptr) = const_cast<uint8_t*>(chunk.data);
    return static_cast<intptr_t>(chunk.size);
}

intptr_t setChunk(Plugin& plugin, intptr_t value, const void* ptr) {
    // A negative byte count would turn into a huge size and let the loader read
    // past the host's buffer.
    if (value < 0) {
        return 0;
    }
    return plugin.loadState(ptr, static_cast<size_t>(value)) ? 1 : 0;
}

// ---- MIDI input ------------------------------------------------------------------

// Meaningful bytes of a short MIDI message with status byte s.
uint8_t midiMessageSize(uint8_t s) {
    // Channel messages. The mask joins 0xC0 to 0xDF, program change and channel pressure, which
    // carry one data byte: 0xC5 & 0xE0 is 0xC0, giving 2. A note-on 0x93 masks to 0x80, giving 3.
    if (s < 0xF0) {
        return (s & 0xE0) == 0xC0 ? 2 : 3;
    }
    // Song position carries two data bytes.
    if (s == 0xF2) {
        return 3;
    }
    // Clearing bit 1 lets one test match both 0xF1 (time code quarter frame) and 0xF3 (song
    // select), each with one data byte. Other system statuses, such as clock 0xF8, fall through to
    // 1.
    if ((s & 0xFD) == 0xF1) {
        return 2;
    }
    return 1;
}

// Queues the host's MIDI events for the plug-in in list order. It answers 1 in all cases, even for
// a null list or when the queue refuses a message, so the host gets no sign of dropped events.
intptr_t processEvents(Plugin& plugin, const void* ptr) {
    if (ptr == nullptr) {
        return 1;
    }
    const auto* events = static_cast<const ::vst2::VstEvents*>(ptr);
    // The host's pointer array really holds numEvents entries, not the two the
    // record declares: address it from the start of the record.
    const auto* list = reinterpret_cast<::vst2::VstEvent* const*>(
        reinterpret_cast<const char*>(events) + offsetof(::vst2::VstEvents, events));
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const ::vst2::VstEvent* event = list[i];
        // The type has to be checked before the cast below: the MIDI layout holds just for events
        // of this type. Others, such as system exclusive, are skipped and the loop goes on.
        if (event == nullptr || event->type != ::vst2::kVstMidiType) {
            continue;
        }
        const auto* midi = reinterpret_cast<const ::vst2::VstMidiEvent*>(event);
        MidiMessage message;
        // A negative offset is moved to the start of the block: -5 becomes 0, while 64 stays 64.
        message.offset = midi->deltaFrames < 0 ? 0 : midi->deltaFrames;
        // The conversion to unsigned matters for the size lookup: a status of 0x90 held in a
        // signed char is -112, but has to compare as 144. All three bytes are copied; size tells
        // how many of them count.
        message.data[0] = static_cast<uint8_t>(midi->midiData[0]);
        message.data[1] = static_cast<uint8_t>(midi->midiData[1]);
        message.data[2] = static_cast<uint8_t>(midi->midiData[2]);
        message.size = midiMessageSize(message.data[0]);
        // A refused message ends the loop, so the rest of the list is dropped while the messages
        // already queued stay.
        if (!plugin.queueMidiIn(message)) {
            break;
        }
    }
    return 1;
}

// ---- Pins, identity and capabilities -----------------------------------------

intptr_t getPinProperties(int32_t count, const char* word, int32_t index, void* ptr) {
    if (index < 0 || index >= count || ptr == nullptr) {
        return 0;
    }
    auto* pin = static_cast<::vst2::VstPinProperties*>(ptr);
    std::memset(pin, 0, sizeof(*pin));
    // Longer labels are cut by the bounded formatting, always terminated.
    const int number = static_cast<int>(index) + 1;
    // Index 0 with the word "In" gives the label "In 1" and the short label "In1". A negative
    // result is a formatting error, not a cut text, and is reported as no pin.
    if (std::snprintf(pin->label, sizeof(pin->label), "%s %d", word, number) < 0 ||
        std::snprintf(pin->shortLabel, sizeof(pin->shortLabel), "%s%d", word, number) < 0) {
        return 0;
    }
    // The stereo flag goes on the first pin of a complete pair. With 3 channels, index 0 gets it,
    // index 1 is the second half, and index 2 has no partner (3 < 3 fails), so it is plainly
    // active.
    const bool firstOfPair = index % 2 == 0 && index + 1 < count;
    pin->flags =
        firstOfPair ? (::vst2::kVstPinIsActive | ::vst2::kVstPinIsStereo) : ::vst2::kVstPinIsActive;
    return 1;
}

intptr_t copyIdentityText(const char* text, size_t maxChars, void* ptr) {
    if (ptr != nullptr) {
        copyBounded(static_cast<char*>(ptr), text, maxChars);
    }
    return 1;
}

intptr_t getPlugCategory(const Plugin& plugin) {
    return plugin.description().isSynth ? ::vst2::kPlugCategSynth : ::vst2::kPlugCategEffect;
}

// Three-way answer: 1 is yes, -1 is a definite no and 0 is "don't know", used for null or unlisted
// capability texts.
intptr_t canDo(const Plugin& plugin, const void* ptr) {
    if (ptr == nullptr) {
        return 0;
    }
    const char* text = static_cast<const char*>(ptr);
    const auto is = [text](const char* capability) { return std::strcmp(text, capability) == 0; };
    const PluginDescription& d = plugin.description();
    // A synth counts as receiving MIDI even when receivesMidi is not set. The channel count for
    // effGetNumMidiInputChannels uses the same condition; change both together or the answers
    // disagree.
    const intptr_t receives = d.isSynth || d.receivesMidi ? 1 : -1;
    const intptr_t sends = d.sendsMidi ? 1 : -1;
    if (is("receiveVstEvents") || is("receiveVstMidiEvent")) {
        return receives;
    }
    if (is("sendVstEvents") || is("sendVstMidiEvent")) {
        return sends;
    }
    if (is("receiveVstTimeInfo")) {
        return 1;
    }
    if (is("bypass") || is("offline")) {
        return -1;
    }
    return 0;
}

// Single precision is accepted; any other request, such as 64-bit, gets 0.
intptr_t setProcessPrecision(intptr_t value) {
    return value == ::vst2::kVstProcessPrecision32 ? 1 : 0;
}

intptr_t dispatch(::vst2::AEffect* effect, Plugin& plugin, int32_t opcode, int32_t index,
                  intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case ::vst2::effClose:
        // Both effect and plugin are gone after this call, so its result is returned at once and
        // nothing may use either afterwards.
        return close(effect, &plugin);
    case ::vst2::effSetProgram:
        return setProgram(plugin, value);
    case ::vst2::effGetProgram:
        return plugin.currentProgram();
    case ::vst2::effGetProgramName:
        return getProgramName(plugin, ptr);
    case ::vst2::effGetParamLabel:
        return getParamLabel(plugin, index, ptr);
    case ::vst2::effGetParamDisplay:
        return getParamDisplay(plugin, index, ptr);
    case ::vst2::effGetParamName:
        return getParamName(plugin, index, ptr);
    case ::vst2::effSetSampleRate:
        return setSampleRate(plugin, opt);
    case ::vst2::effSetBlockSize:
        return setBlockSize(plugin, value);
    case ::vst2::effMainsChanged:
        return mainsChanged(plugin, value);
    case ::vst2::effGetChunk:
        return getChunk(plugin, ptr);
    case ::vst2::effSetChunk:
        return setChunk(plugin, value, ptr);
    case ::vst2::effProcessEvents:
        return processEvents(plugin, ptr);
    case ::vst2::effCanBeAutomated:
        return canBeAutomated(plugin, index);
    case ::vst2::effString2Parameter:
        return string2Parameter(plugin, index, ptr);
    case ::vst2::effGetProgramNameIndexed:
        return getProgramNameIndexed(plugin, index, ptr);
    case ::vst2::effGetInputProperties:
        return getPinProperties(plugin.description().numInputs, "In", index, ptr);
    case ::vst2::effGetOutputProperties:
        return getPinProperties(plugin.description().numOutputs, "Out", index, ptr);
    case ::vst2::effGetPlugCategory:
        return getPlugCategory(plugin);
    case ::vst2::effGetEffectName:
        return copyIdentityText(plugin.description().name, kEffectNameChars, ptr);
    case ::vst2::effGetVendorString:
        return copyIdentityText(plugin.description().vendor, kVendorTextChars, ptr);
    // The product string is the plug-in's name again, but cut at the vendor text's bound instead
    // of the effect name's.
    case ::vst2::effGetProductString:
        return copyIdentityText(plugin.description().name, kVendorTextChars, ptr);
    case ::vst2::effGetVendorVersion:
        return plugin.description().version;
    case ::vst2::effCanDo:
        return canDo(plugin, ptr);
    case ::vst2::effGetTailSize:
        return plugin.tailSize();
    case ::vst2::effGetParameterProperties:
        return getParameterProperties(plugin, index, ptr);
    case ::vst2::effGetVstVersion:
        return kVstVersion;
    case ::vst2::effSetProcessPrecision:
        return setProcessPrecision(value);
    case ::vst2::effGetNumMidiInputChannels:
        return plugin.description().isSynth || plugin.description().receivesMidi ? kMidiChannels
                                                                                 : 0;
    case ::vst2::effGetNumMidiOutputChannels:
        return plugin.description().sendsMidi ? kMidiChannels : 0;
    default:
        // effOpen, program renaming, editor, bypass, speaker arrangement and
        // every opcode this plug-in does not know: nothing to do.
        return 0;
    }
}

} // namespace

// Being noexcept, it ends the process if an exception escapes a handler instead of unwinding into
// the host.
intptr_t dispatcher(::vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                    void* ptr, float opt) noexcept {
    Plugin* plugin = pluginOf(effect);
    // Covers a null record as well as one without an object; each opcode then gets 0, even the
    // version query, which needs no plug-in state.
    if (plugin == nullptr) {
        return 0;
    }
    return dispatch(effect, *plugin, opcode, index, value, ptr, opt);
}

} // namespace qvx::vst2
