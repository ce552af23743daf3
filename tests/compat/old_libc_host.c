/* A VST 2.x host in plain C that runs one fixed session through a plug-in
 * library and writes the output samples, so that the same session can be
 * compared between two C libraries (Debian 12's and Debian 11's).
 *
 *   old_libc_host LIBRARY OUTPUT.raw
 *     loads LIBRARY, opens an instance at 48 kHz, selects the program
 *     "Vocal Ess", processes 3 s of sibilant-like noise bursts (a fixed-seed
 *     generator, band-passed around 7 kHz, over a quiet low tone), saves the
 *     state chunk, loads it into a second instance, processes the same input
 *     there, checks that both outputs are identical and writes them as raw
 *     interleaved float32. Prints the C library version it runs with.
 *
 *   old_libc_host --compare A.raw B.raw CHANNELS
 *     compares two such files: identical bytes pass; otherwise every sample
 *     that differs is listed (up to 20) and the files pass only when no
 *     difference exceeds 1e-6.
 *
 * Exit status 0 on success; otherwise 1 with one message on stderr.
 *
 * The host declares the few VST 2.x records it needs itself and uses nothing
 * but dlopen, stdio and the heap, so it links against an old C library as it
 * is, with no C++ runtime. */
#include "vst2_records.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- the session ---- */

enum {
    kSampleRate = 48000,
    kBlockSize = 256,
    kFrames = 3 * kSampleRate, /* 562 full blocks and one of 128 frames */
    kMaxChannels = 8,
};
static const char kProgram[] = "Vocal Ess";

static void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("old_libc_host: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    exit(1);
}

static intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                             void* ptr, float opt) {
    (void)effect;
    (void)index;
    (void)value;
    (void)ptr;
    (void)opt;
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        return kSampleRate;
    case audioMasterGetBlockSize:
        return kBlockSize;
    default:
        return 0; /* automation of the meters, time info, idle: nothing to answer */
    }
}

static intptr_t dispatch(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                         float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

/* xorshift32: the same numbers on every processor and C library. */
static uint32_t nextRandom(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

/* Sibilant-like input: white noise through a two-pole resonator at 7 kHz
 * (y[n] = b0 (w[n] - w[n-2]) - a1 y[n-1] - a2 y[n-2], r = 0.92, so
 * a1 = -2 r cos(2 pi 7000 / 48000), a2 = r^2), gated into 150 ms bursts every
 * 400 ms with 10 ms linear ramps, over a quiet 200 Hz triangle. Only + - * /
 * on floats: no maths function of the C library touches the input. */
static void makeInput(float* samples[], int channels) {
    const float a1 = -1.1201214f, a2 = 0.8464f, b0 = 0.0768f;
    for (int c = 0; c < channels; ++c) {
        uint32_t seed = 0x5173a11eu + 0x9e3779b9u * (uint32_t)c;
        float w1 = 0.0f, w2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        for (int n = 0; n < kFrames; ++n) {
            float w = (float)(int32_t)nextRandom(&seed) * (1.0f / 2147483648.0f);
            float y = b0 * (w - w2) - a1 * y1 - a2 * y2;
            w2 = w1;
            w1 = w;
            y2 = y1;
            y1 = y;
            const int period = kSampleRate * 400 / 1000, burst = kSampleRate * 150 / 1000;
            const int ramp = kSampleRate / 100;
            int t = n % period;
            float gate = 0.0f;
            if (t < burst) {
                int edge = t < burst - t ? t : burst - t;
                gate = edge >= ramp ? 1.0f : (float)edge / (float)ramp;
            }
            int phase = n % 240; /* 200 Hz */
            float triangle =
                phase < 120 ? (float)phase / 60.0f - 1.0f : 3.0f - (float)phase / 60.0f;
            samples[c][n] = 2.5f * gate * y + 0.05f * triangle;
        }
    }
}

typedef struct Instance {
    AEffect* effect;
    float* output[kMaxChannels];
} Instance;

static AEffect* createInstance(EntryProc entry, const char* library) {
    AEffect* effect = entry(hostCallback);
    if (effect == NULL || effect->magic != kEffectMagic)
        fail("%s: VSTPluginMain returned no effect record", library);
    if (effect->numInputs < 1 || effect->numInputs > kMaxChannels || effect->numOutputs < 1 ||
        effect->numOutputs > kMaxChannels || effect->processReplacing == NULL)
        fail("%s: %d inputs, %d outputs, processReplacing %s: not a usable effect", library,
             effect->numInputs, effect->numOutputs, effect->processReplacing ? "set" : "missing");
    dispatch(effect, effOpen, 0, 0, NULL, 0.0f);
    dispatch(effect, effSetSampleRate, 0, 0, NULL, (float)kSampleRate);
    dispatch(effect, effSetBlockSize, 0, kBlockSize, NULL, 0.0f);
    dispatch(effect, effMainsChanged, 0, 1, NULL, 0.0f);
    return effect;
}

static int32_t findProgram(AEffect* effect, const char* library) {
    for (int32_t i = 0; i < effect->numPrograms; ++i) {
        char name[64] = {0};
        if (dispatch(effect, effGetProgramNameIndexed, i, 0, name, 0.0f) == 1 &&
            strcmp(name, kProgram) == 0)
            return i;
    }
    fail("%s: no program named \"%s\" among %d programs", library, kProgram, effect->numPrograms);
    return -1;
}

static void processAll(Instance* instance, float* input[]) {
    AEffect* effect = instance->effect;
    float* in[kMaxChannels];
    float* out[kMaxChannels];
    for (int n = 0; n < kFrames; n += kBlockSize) {
        int32_t frames = kFrames - n < kBlockSize ? kFrames - n : kBlockSize;
        for (int c = 0; c < effect->numInputs; ++c)
            in[c] = input[c] + n;
        for (int c = 0; c < effect->numOutputs; ++c)
            out[c] = instance->output[c] + n;
        effect->processReplacing(effect, in, out, frames);
    }
}

static void* checkedAlloc(size_t bytes) {
    void* p = calloc(1, bytes);
    if (p == NULL)
        fail("out of memory (%zu bytes)", bytes);
    return p;
}

static int runSession(const char* library, const char* outputPath) {
    printf("glibc %s\n", gnu_get_libc_version());

    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL)
        fail("cannot load the plug-in library: %s", dlerror());
    EntryProc entry;
    *(void**)&entry = dlsym(handle, "VSTPluginMain");
    if (entry == NULL)
        fail("%s exports no VSTPluginMain", library);

    Instance first = {0}, second = {0};
    first.effect = createInstance(entry, library);
    AEffect* effect = first.effect;
    int inputs = effect->numInputs, outputs = effect->numOutputs;

    float* input[kMaxChannels];
    for (int c = 0; c < inputs; ++c)
        input[c] = checkedAlloc(sizeof(float) * kFrames);
    makeInput(input, inputs);
    for (int c = 0; c < outputs; ++c) {
        first.output[c] = checkedAlloc(sizeof(float) * kFrames);
        second.output[c] = checkedAlloc(sizeof(float) * kFrames);
    }

    int32_t program = findProgram(effect, library);
    dispatch(effect, effSetProgram, 0, program, NULL, 0.0f);
    if (dispatch(effect, effGetProgram, 0, 0, NULL, 0.0f) != program)
        fail("%s: program %d (\"%s\") was not selected", library, program, kProgram);
    processAll(&first, input);

    void* chunkData = NULL;
    intptr_t chunkSize = dispatch(effect, effGetChunk, 0, 0, &chunkData, 0.0f);
    if (chunkSize <= 0 || chunkData == NULL)
        fail("%s: effGetChunk gave no chunk (size %ld)", library, (long)chunkSize);
    void* chunk = checkedAlloc((size_t)chunkSize);
    memcpy(chunk, chunkData, (size_t)chunkSize);

    second.effect = createInstance(entry, library);
    if (dispatch(second.effect, effSetChunk, 0, chunkSize, chunk, 0.0f) != 1)
        fail("%s: the second instance rejected the chunk of the first (%ld bytes)", library,
             (long)chunkSize);
    processAll(&second, input);

    /* Both instances started fresh with the same settings: same output. */
    for (int c = 0; c < outputs; ++c) {
        if (memcmp(first.output[c], second.output[c], sizeof(float) * kFrames) != 0) {
            int n = 0;
            while (memcmp(&first.output[c][n], &second.output[c][n], sizeof(float)) == 0)
                ++n;
            fail("%s: after the chunk round trip, output %d differs first at frame %d "
                 "(%.9g, then %.9g)",
                 library, c, n, first.output[c][n], second.output[c][n]);
        }
    }

    /* A plug-in that loaded but did nothing must not pass: the output must be
     * finite and audible, and the de-esser must have lowered the bursts. */
    double energyIn = 0.0, energyOut = 0.0;
    for (int c = 0; c < outputs; ++c) {
        for (int n = 0; n < kFrames; ++n) {
            float y = first.output[c][n];
            if (!(y > -1e30f && y < 1e30f))
                fail("%s: output %d frame %d is not finite", library, c, n);
            float x = input[c < inputs ? c : inputs - 1][n];
            energyIn += (double)x * x;
            energyOut += (double)y * y;
        }
    }
    printf("%d frames, %d outputs, chunk %ld bytes, output/input energy %.6f\n", kFrames, outputs,
           (long)chunkSize, energyOut / energyIn);
    if (energyOut < 1e-6 * energyIn)
        fail("%s: the output is silent", library);
    if (energyOut >= energyIn)
        fail("%s: \"%s\" did not lower the sibilant bursts (output/input energy %.6f)", library,
             kProgram, energyOut / energyIn);

    FILE* file = fopen(outputPath, "wb");
    if (file == NULL)
        fail("cannot write %s", outputPath);
    for (int n = 0; n < kFrames; ++n) {
        for (int c = 0; c < outputs; ++c) {
            if (fwrite(&first.output[c][n], sizeof(float), 1, file) != 1)
                fail("cannot write %s", outputPath);
        }
    }
    if (fclose(file) != 0)
        fail("cannot write %s", outputPath);

    dispatch(first.effect, effClose, 0, 0, NULL, 0.0f);
    dispatch(second.effect, effClose, 0, 0, NULL, 0.0f);
    for (int c = 0; c < outputs; ++c) {
        free(first.output[c]);
        free(second.output[c]);
    }
    for (int c = 0; c < inputs; ++c)
        free(input[c]);
    free(chunk);
    dlclose(handle);
    return 0;
}

/* ---- comparison of two output files ---- */

static float* readSamples(const char* path, long* count) {
    FILE* file = fopen(path, "rb");
    if (file == NULL)
        fail("cannot read %s", path);
    long bytes = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        bytes = ftell(file);
    if (bytes <= 0 || bytes % (long)sizeof(float) != 0 || fseek(file, 0, SEEK_SET) != 0)
        fail("%s is no file of float samples", path);
    float* samples = checkedAlloc((size_t)bytes);
    if (fread(samples, 1, (size_t)bytes, file) != (size_t)bytes)
        fail("cannot read %s", path);
    fclose(file);
    *count = bytes / (long)sizeof(float);
    return samples;
}

static int compareFiles(const char* pathA, const char* pathB, int channels) {
    const double tolerance = 1e-6;
    long countA = 0, countB = 0;
    float* a = readSamples(pathA, &countA);
    float* b = readSamples(pathB, &countB);
    if (countA != countB)
        fail("%s has %ld samples, %s has %ld", pathA, countA, pathB, countB);
    if (memcmp(a, b, sizeof(float) * (size_t)countA) == 0) {
        printf("identical: %ld samples, same bytes\n", countA);
        return 0;
    }
    long differing = 0, worst = 0;
    double largest = 0.0;
    for (long i = 0; i < countA; ++i) {
        if (memcmp(&a[i], &b[i], sizeof(float)) == 0)
            continue;
        double d = (double)a[i] - (double)b[i];
        d = d < 0.0 ? -d : d;
        if (d != d) /* NaN on one side only */
            d = 1e30;
        if (d > largest) {
            largest = d;
            worst = i;
        }
        if (++differing <= 20)
            printf("sample %ld (frame %ld, channel %ld): %.9g vs %.9g, difference %.3g\n", i,
                   i / channels, i % channels, a[i], b[i], d);
    }
    printf("%ld of %ld samples differ; largest difference %.3g at sample %ld\n", differing, countA,
           largest, worst);
    free(a);
    free(b);
    if (!(largest <= tolerance))
        fail("outputs differ by %.3g (sample %ld), more than %.0e", largest, worst, tolerance);
    printf("within %.0e\n", tolerance);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--compare") == 0) {
        int channels = atoi(argv[4]);
        return compareFiles(argv[2], argv[3], channels > 0 ? channels : 1);
    }
    if (argc == 3 && argv[1][0] != '-')
        return runSession(argv[1], argv[2]);
    fprintf(stderr, "usage: old_libc_host LIBRARY OUTPUT.raw\n"
                    "       old_libc_host --compare A.raw B.raw CHANNELS\n");
    return 2;
}
