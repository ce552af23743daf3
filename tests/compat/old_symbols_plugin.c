/* A small VST 2.x plug-in in C that needs only old C library symbols (no
 * C++ runtime, nothing newer than glibc 2.27), so that the compatibility
 * test can prove its own machinery (the fetched Debian 11 C library, the
 * host linked against it, the runs under its dynamic loader or qemu-user)
 * independently of the de-esser library.
 *
 * It offers the programs "Default" and "Vocal Ess" and lowers the high
 * band: a one-pole high-pass detector drives a smoothed envelope, and the
 * gain is expf(-depth * envelope). The state chunk is "QCMP" and the depth. */
#include "vst2_records.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

enum { kChannels = 2 };

typedef struct Stub {
    AEffect effect;
    int32_t program;
    float depth;
    float previousInput[kChannels];
    float highPass[kChannels];
    float envelope[kChannels];
    unsigned char chunk[8];
} Stub;

static const char* const kProgramNames[] = {"Default", "Vocal Ess"};
static const float kProgramDepths[] = {0.0f, 8.0f};

static void resetState(Stub* stub) {
    memset(stub->previousInput, 0, sizeof stub->previousInput);
    memset(stub->highPass, 0, sizeof stub->highPass);
    memset(stub->envelope, 0, sizeof stub->envelope);
}

static intptr_t dispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                           void* ptr, float opt) {
    Stub* stub = (Stub*)effect->object;
    (void)opt;
    switch (opcode) {
    case effClose:
        free(stub);
        return 0;
    case effSetProgram:
        if (value >= 0 && value < 2) {
            stub->program = (int32_t)value;
            stub->depth = kProgramDepths[value];
        }
        return 0;
    case effGetProgram:
        return stub->program;
    case effMainsChanged:
        if (value != 0)
            resetState(stub);
        return 0;
    case effGetProgramNameIndexed:
        if (index < 0 || index >= 2)
            return 0;
        if (ptr != NULL)
            strcpy((char*)ptr, kProgramNames[index]);
        return 1;
    case effGetChunk:
        if (ptr == NULL)
            return 0;
        memcpy(stub->chunk, "QCMP", 4);
        memcpy(stub->chunk + 4, &stub->depth, 4);
        *(void**)ptr = stub->chunk;
        return sizeof stub->chunk;
    case effSetChunk:
        if (ptr == NULL || value != (intptr_t)sizeof stub->chunk || memcmp(ptr, "QCMP", 4) != 0)
            return 0;
        memcpy(&stub->depth, (const unsigned char*)ptr + 4, 4);
        return 1;
    default:
        return 0;
    }
}

static void processReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    Stub* stub = (Stub*)effect->object;
    for (int c = 0; c < kChannels; ++c) {
        float x1 = stub->previousInput[c], hp = stub->highPass[c], env = stub->envelope[c];
        for (int32_t n = 0; n < frames; ++n) {
            float x = inputs[c][n];
            hp = 0.9f * (hp + x - x1); /* y[n] = 0.9 (y[n-1] + x[n] - x[n-1]) */
            x1 = x;
            env += 0.01f * (fabsf(hp) - env);
            outputs[c][n] = x * expf(-stub->depth * env);
        }
        stub->previousInput[c] = x1;
        stub->highPass[c] = hp;
        stub->envelope[c] = env;
    }
}

static void setParameter(AEffect* effect, int32_t index, float value) {
    (void)effect;
    (void)index;
    (void)value;
}

static float getParameter(AEffect* effect, int32_t index) {
    (void)effect;
    (void)index;
    return 0.0f;
}

__attribute__((visibility("default"))) AEffect* VSTPluginMain(HostCallback callback) {
    (void)callback;
    Stub* stub = calloc(1, sizeof(Stub));
    if (stub == NULL)
        return NULL;
    AEffect* effect = &stub->effect;
    effect->magic = kEffectMagic;
    effect->dispatcher = dispatcher;
    effect->setParameter = setParameter;
    effect->getParameter = getParameter;
    effect->processReplacing = processReplacing;
    effect->numPrograms = 2;
    effect->numInputs = kChannels;
    effect->numOutputs = kChannels;
    effect->flags = effFlagsCanReplacing | effFlagsProgramChunks;
    effect->ioRatio = 1.0f;
    effect->object = stub;
    effect->uniqueID = 0x51636d70; /* 'Qcmp' */
    effect->version = 1;
    return effect;
}
