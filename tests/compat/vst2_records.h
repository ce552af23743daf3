/* The VST 2.x records and numbers that the C compatibility host and its small
 * test plug-in use, declared here in C (the project's own declarations are
 * C++). The layout checks fail the build on a mistake. */
#ifndef QUESSA_COMPAT_VST2_RECORDS_H
#define QUESSA_COMPAT_VST2_RECORDS_H

#include <stddef.h>
#include <stdint.h>

/* Named ahead of its definition because the function types below take a pointer to it and the
   record in turn holds those function types. */
typedef struct AEffect AEffect;
typedef intptr_t (*HostCallback)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt);
typedef intptr_t (*DispatcherProc)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                   void* ptr, float opt);
typedef void (*ProcessProc)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
typedef void (*ProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                  int32_t frames);
typedef void (*SetParameterProc)(AEffect* effect, int32_t index, float value);
typedef float (*GetParameterProc)(AEffect* effect, int32_t index);
typedef AEffect* (*EntryProc)(HostCallback callback);

/* Host and plug-in are built separately and share this record by address, so field order and
   widths must not change. On 64-bit, padding after magic puts dispatcher at 8, and padding after
   flags puts resvd1 at 64. */
struct AEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    /* Belongs to the plug-in: the test plug-in stores its Stub here and gets it back in its
       dispatcher and processReplacing. */
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

/* Picks the first number with 8-byte pointers, else the second; it stays a constant expression, as
   _Static_assert requires. */
#define QUESSA_COMPAT_P64(a, b) (sizeof(void*) == 8 ? (a) : (b))
/* future ends the record: 136 + 56 = 192, or 88 + 56 = 144 with 4-byte pointers. */
_Static_assert(sizeof(AEffect) == QUESSA_COMPAT_P64(192, 144), "AEffect size");
_Static_assert(offsetof(AEffect, dispatcher) == QUESSA_COMPAT_P64(8, 4), "dispatcher");
_Static_assert(offsetof(AEffect, numPrograms) == QUESSA_COMPAT_P64(40, 20), "numPrograms");
_Static_assert(offsetof(AEffect, flags) == QUESSA_COMPAT_P64(56, 36), "flags");
_Static_assert(offsetof(AEffect, resvd1) == QUESSA_COMPAT_P64(64, 40), "resvd1");
_Static_assert(offsetof(AEffect, ioRatio) == QUESSA_COMPAT_P64(92, 60), "ioRatio");
_Static_assert(offsetof(AEffect, object) == QUESSA_COMPAT_P64(96, 64), "object");
_Static_assert(offsetof(AEffect, uniqueID) == QUESSA_COMPAT_P64(112, 72), "uniqueID");
_Static_assert(offsetof(AEffect, processReplacing) == QUESSA_COMPAT_P64(120, 80),
               "processReplacing");
_Static_assert(offsetof(AEffect, future) == QUESSA_COMPAT_P64(136, 88), "future");

/* The audioMaster opcodes go from plug-in to host callback, the eff opcodes from host to
   dispatcher. The two sets are numbered independently, so audioMasterVersion and effClose can both
   be 1. */
enum {
    kEffectMagic = 0x56737450, /* 'VstP' */
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,

    audioMasterVersion = 1,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,

    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    /* Returns the size and stores a pointer through ptr. The test plug-in points into its own
       Stub, so the host copies the bytes before using them further. */
    effGetChunk = 23,
    effSetChunk = 24,
    effGetProgramNameIndexed = 29,
};

#endif
