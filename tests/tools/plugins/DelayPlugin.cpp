// A small VST 2.x effect for the renderer's tests: each channel comes out
// delayed by kDelay frames and scaled by "Gain" (negated when "Polarity" is
// "Invert"). The delay is reported as its latency and its tail, so a host
// that compensates and flushes correctly gives back the input exactly.
#include "formats/vst2/vst2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// VSTPluginMain builds a Delay on the heap, fills in the effect record inside it and returns a
// pointer to that record. The host then calls through the record's function pointers, and self()
// finds the Delay again through the object field. Parameter and program calls change gain and
// polarity, which processReplacing reads at the start of a block. The ring and its position carry
// over from block to block until effMainsChanged clears the ring. effClose frees the Delay and the
// record with it, so it has to be the last call.
constexpr int32_t kDelay = 37;
constexpr int32_t kChannels = 2;
const char* const kProgramNames[] = {"Unity", "Half Gain"};
const float kProgramGains[] = {1.0f, 0.5f};

struct Delay {
    vst2::AEffect effect{};
    float gain = 1.0f;
    float polarity = 0.0f; // 0: Normal, 1: Invert
    int32_t program = 0;
    float ring[kChannels][kDelay] = {};
    // Slot of the oldest frame, from 0 to kDelay - 1, shared by both channels.
    int32_t pos = 0;
};

Delay* self(vst2::AEffect* e) {
    return static_cast<Delay*>(e->object);
}

// Leaves a null destination alone; otherwise ptr must have room for 32 bytes, and longer text is
// cut to 31 characters.
void copyText(void* ptr, const char* text) {
    if (ptr)
        std::snprintf(static_cast<char*>(ptr), 32, "%s", text);
}

intptr_t dispatcher(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                    float) {
    Delay* d = self(e);
    switch (opcode) {
    case vst2::effClose:
        delete d;
        return 0;
    case vst2::effSetProgram:
        // A number outside 0 to 1 leaves the current program in place. Selecting a program sets
        // the gain but not the polarity.
        if (value >= 0 && value < 2) {
            d->program = static_cast<int32_t>(value);
            d->gain = kProgramGains[value];
        }
        return 0;
    case vst2::effGetProgram:
        return d->program;
    case vst2::effGetProgramNameIndexed:
        if (index < 0 || index >= 2)
            return 0;
        copyText(ptr, kProgramNames[index]);
        return 1;
    case vst2::effGetParamName:
        copyText(ptr, index == 0 ? "Gain" : "Polarity");
        return 0;
    case vst2::effGetParamLabel:
        copyText(ptr, "");
        return 0;
    case vst2::effGetParamDisplay:
        if (index == 0 && ptr)
            std::snprintf(static_cast<char*>(ptr), 32, "%.2f", static_cast<double>(d->gain));
        else
            copyText(ptr, d->polarity < 0.5f ? "Normal" : "Invert");
        return 0;
    case vst2::effString2Parameter: {
        const char* text = static_cast<const char*>(ptr);
        if (!text || index < 0 || index > 1)
            return 0;
        if (index == 1) {
            // The match is case-sensitive, so "invert" is refused here and the polarity stays as
            // it was.
            if (std::strcmp(text, "Normal") == 0 || std::strcmp(text, "Invert") == 0) {
                d->polarity = text[0] == 'I' ? 1.0f : 0.0f;
                return 1;
            }
            return 0;
        }
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        // strtod leaves end at the start when it finds no number, so "loud" is refused and the
        // gain is kept. Numbers are clamped: "1.7" gives 1 and "-2" gives 0.
        if (end == text)
            return 0;
        d->gain = v < 0.0 ? 0.0f : v > 1.0 ? 1.0f : static_cast<float>(v);
        return 1;
    }
    case vst2::effGetParameterProperties:
        if (index == 1 && ptr) {
            auto* p = static_cast<vst2::VstParameterProperties*>(ptr);
            std::memset(p, 0, sizeof *p);
            p->flags = vst2::kVstParameterUsesIntegerMinMax;
            p->minInteger = 0;
            p->maxInteger = 1;
            return 1;
        }
        return 0;
    case vst2::effMainsChanged:
        // Switching on empties the ring, so a new run doesn't begin with the last 37 frames of the
        // one before. pos can stay where it is, because every slot is now zero.
        if (value)
            std::memset(d->ring, 0, sizeof d->ring);
        return 0;
    case vst2::effGetEffectName:
        copyText(ptr, "Test Delay");
        return 1;
    case vst2::effGetVendorString:
        copyText(ptr, "Quessa tests");
        return 1;
    case vst2::effGetTailSize:
        return kDelay;
    default:
        return 0;
    }
}

void setParameter(vst2::AEffect* e, int32_t index, float value) {
    if (index == 0)
        self(e)->gain = value;
    else if (index == 1)
        self(e)->polarity = value;
}

float getParameter(vst2::AEffect* e, int32_t index) {
    return index == 0 ? self(e)->gain : index == 1 ? self(e)->polarity : 0.0f;
}

void processReplacing(vst2::AEffect* e, float** in, float** out, int32_t frames) {
    Delay* d = self(e);
    const float g = d->polarity >= 0.5f ? -d->gain : d->gain;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < kChannels; ++c) {
            // The input is read before the output is written, so both may use the same buffer. The
            // slot holds the sample from 37 frames ago: after a clear, frames 0 to 36 are silent
            // and frame 37 carries input frame 0.
            const float x = in[c][i];
            out[c][i] = d->ring[c][d->pos] * g;
            d->ring[c][d->pos] = x;
        }
        // Moves on after both channels have used the slot.
        d->pos = (d->pos + 1) % kDelay;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) vst2::AEffect*
VSTPluginMain(vst2::HostCallback host) {
    if (!host || host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // A failed allocation becomes a null return, so no exception crosses the C entry point.
    Delay* d = new (std::nothrow) Delay;
    if (!d)
        return nullptr;
    vst2::AEffect& e = d->effect;
    e.magic = vst2::kEffectMagic;
    e.dispatcher = dispatcher;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.processReplacing = processReplacing;
    e.numPrograms = 2;
    e.numParams = 2;
    e.numInputs = kChannels;
    e.numOutputs = kChannels;
    e.flags = vst2::effFlagsCanReplacing;
    e.initialDelay = kDelay;
    e.ioRatio = 1.0f;
    e.object = d;
    e.uniqueID = vst2::fourCC('T', 'd', 'l', 'y');
    e.version = 1;
    return &e;
}
