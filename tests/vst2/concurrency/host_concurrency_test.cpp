// Three host threads on one instance of the real library, as a host drives it:
// the audio thread processes block after block (and hands over MIDI events right
// before some of them), the control thread automates parameters, switches
// programs, saves and loads chunks, asks for display texts and names, and now and
// then suspends the plug-in, changes the sample rate and block size and resumes
// it, and a third thread keeps reading every parameter, the meters included.
// The control thread suspends only while the audio thread waits between two
// blocks: hosts change the rate and block size only while nothing is processed.
//
// Built with ThreadSanitizer this finds data races between the threads; in every
// build it checks that audio stays finite, every value read stays within 0..1,
// every chunk saved and loaded stays whole and everything ends cleanly. Its
// length is a number of iterations, never a time.
#include "CountingHost.h"
#include "vst2/Instance.h"
#include "vst2/Library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qvx::testing {
namespace {

#ifndef QUESSA_STRESS_DIVISOR
#define QUESSA_STRESS_DIVISOR 1
#endif
constexpr int kAudioBlocks = 3000 / QUESSA_STRESS_DIVISOR;
constexpr int kControlRounds = 600 / QUESSA_STRESS_DIVISOR;
constexpr int kReaderRounds = 6000 / QUESSA_STRESS_DIVISOR;
constexpr int kParameters = 12;
constexpr int kPrograms = 7;
constexpr int32_t kMaxBlock = 512;
constexpr size_t kChunkSize = 205; // twelve parameters with 81 bytes of identifiers

// A small generator with a fixed seed per thread: the same requests every run,
// only their interleaving differs.
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
    float unit() { return static_cast<float>(next()) / 16777215.0f; }
};

// The transport the host answers; the plug-in's requests arrive on the audio thread.
const vst2::VstTimeInfo transport = [] {
    vst2::VstTimeInfo t{};
    t.tempo = 96.0;
    t.ppqPos = 3.0;
    t.flags = vst2::kVstTransportPlaying | vst2::kVstTempoValid | vst2::kVstPpqPosValid;
    return t;
}();

// The test's own hand-over between the control and the audio thread: the control
// thread asks for a pause and waits until the audio thread stands between two
// blocks (or has finished); the audio thread waits there until it is released.
class PauseGate {
public:
    // Control thread. Returns once the audio thread no longer processes.
    void pause() {
        const int generation = requested.fetch_add(1, std::memory_order_acq_rel) + 1;
        pending = generation;
        while (acknowledged.load(std::memory_order_acquire) < generation &&
               !audioFinished.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    // Control thread.
    void release() { released.store(pending, std::memory_order_release); }

    // Audio thread, between two blocks.
    void serve() {
        const int generation = requested.load(std::memory_order_acquire);
        if (generation <= acknowledged.load(std::memory_order_relaxed)) {
            return;
        }
        acknowledged.store(generation, std::memory_order_release);
        while (released.load(std::memory_order_acquire) < generation) {
            std::this_thread::yield();
        }
    }
    // Audio thread, after its last block.
    void finish() { audioFinished.store(true, std::memory_order_release); }

private:
    std::atomic<int> requested{0};
    std::atomic<int> acknowledged{0};
    std::atomic<int> released{0};
    std::atomic<bool> audioFinished{false};
    int pending = 0; // control thread only
};

struct AudioResult {
    int blocks = 0;
    int nonFiniteSamples = 0;
    int firstBadBlock = -1;
};

// Hiss with silent stretches long enough for the silence sleep, so that sleeping
// and waking meet parameter changes and program switches too.
AudioResult runAudio(vst2::AEffect* effect, PauseGate& gate) {
    AudioResult result;
    Random random{777};
    std::vector<float> in[2] = {std::vector<float>(kMaxBlock), std::vector<float>(kMaxBlock)};
    std::vector<float> out[2] = {std::vector<float>(kMaxBlock), std::vector<float>(kMaxBlock)};
    vst2::VstMidiEvent note{};
    note.type = vst2::kVstMidiType;
    note.byteSize = static_cast<int32_t>(sizeof note);
    note.deltaFrames = 17;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 64;
    note.midiData[2] = 90;
    vst2::VstEventList<1> events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<vst2::VstEvent*>(&note);
    const int32_t sizes[] = {64, 128, 256, 512, 100, 333, 1, 480};

    for (int b = 0; b < kAudioBlocks; ++b) {
        gate.serve();
        const int32_t n = sizes[b % 8];
        const bool silent = (b / 150) % 3 == 2; // 150 blocks of silence after 300 of hiss
        for (int ch = 0; ch < 2; ++ch) {
            for (int32_t i = 0; i < n; ++i) {
                in[ch][static_cast<size_t>(i)] = silent ? 0.0f : random.unit() - 0.5f;
            }
        }
        if (b % 16 == 0) {
            effect->dispatcher(effect, vst2::effProcessEvents, 0, 0, &events, 0.0f);
        }
        float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        // Every fifth block in place, as hosts that share buffers do.
        float** written = b % 5 == 0 ? inputs : outputs;
        effect->processReplacing(effect, inputs, written, n);
        for (int ch = 0; ch < 2; ++ch) {
            for (int32_t i = 0; i < n; ++i) {
                if (!std::isfinite(written[ch][i])) {
                    ++result.nonFiniteSamples;
                    if (result.firstBadBlock < 0) {
                        result.firstBadBlock = b;
                    }
                }
            }
        }
        ++result.blocks;
    }
    gate.finish();
    return result;
}

struct ControlResult {
    int chunkSaves = 0;
    int chunkLoadsRefused = 0;
    int wrongChunkSizes = 0;
    int badTexts = 0; // empty or unterminated display texts
    int suspends = 0;
};

bool terminatedText(const char* text, size_t bound) {
    const size_t length = strnlen(text, bound);
    return length > 0 && length < bound;
}

ControlResult runControl(vst2::AEffect* effect, PauseGate& gate) {
    ControlResult result;
    Random random{4242};
    const auto dispatch = [effect](int32_t opcode, int32_t index = 0, intptr_t value = 0,
                                   void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    };
    std::vector<uint8_t> saved;
    const auto saveChunk = [&] {
        void* data = nullptr;
        const intptr_t size = dispatch(vst2::effGetChunk, 0, 0, &data);
        ++result.chunkSaves;
        if (size != static_cast<intptr_t>(kChunkSize) || data == nullptr) {
            ++result.wrongChunkSizes;
            return;
        }
        saved.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    saveChunk();
    std::vector<uint8_t> factory = saved;
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f};

    for (int round = 0; round < kControlRounds; ++round) {
        // Automation of the sound parameters.
        for (int k = 0; k < 4; ++k) {
            effect->setParameter(effect, random.below(10), random.unit());
        }
        switch (round % 6) {
        case 0:
            dispatch(vst2::effSetProgram, 0, random.below(kPrograms));
            break;
        case 1:
            saveChunk();
            break;
        case 2:
            if (dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(saved.size()), saved.data()) !=
                1) {
                ++result.chunkLoadsRefused;
            }
            break;
        case 3:
            if (dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(factory.size()),
                         factory.data()) != 1) {
                ++result.chunkLoadsRefused;
            }
            break;
        case 4: {
            char frequency[] = "7250 Hz";
            char listen[] = "Delta";
            dispatch(vst2::effString2Parameter, 1, 0, frequency);
            dispatch(vst2::effString2Parameter, 5, 0, listen);
            break;
        }
        default: {
            char text[64] = {};
            dispatch(vst2::effGetProgramName, 0, 0, text);
            dispatch(vst2::effGetProgram);
            dispatch(vst2::effGetProgramNameIndexed, random.below(kPrograms), 0, text);
            break;
        }
        }
        // What a generic editor shows: every parameter's name, unit and display text.
        for (int32_t i = 0; i < kParameters; ++i) {
            char text[64];
            std::memset(text, 0x5A, sizeof text);
            dispatch(vst2::effGetParamDisplay, i, 0, text);
            if (!terminatedText(text, 32)) {
                ++result.badTexts;
            }
            dispatch(vst2::effGetParamName, i, 0, text);
            dispatch(vst2::effGetParamLabel, i, 0, text);
            vst2::VstParameterProperties properties{};
            dispatch(vst2::effGetParameterProperties, i, 0, &properties);
            dispatch(vst2::effCanBeAutomated, i);
        }
        // Now and then: suspend, a new rate and block size, resume.
        if (round % 25 == 24) {
            gate.pause();
            dispatch(vst2::effMainsChanged, 0, 0);
            dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rates[random.below(5)]);
            dispatch(vst2::effSetBlockSize, 0, kMaxBlock);
            dispatch(vst2::effMainsChanged, 0, 1);
            ++result.suspends;
            gate.release();
        }
        std::this_thread::yield();
    }
    return result;
}

struct ReaderResult {
    int outOfRange = 0;
    int outOfRangeIndexNotZero = 0;
};

ReaderResult runReader(vst2::AEffect* effect) {
    ReaderResult result;
    for (int round = 0; round < kReaderRounds; ++round) {
        for (int32_t i = 0; i < kParameters; ++i) {
            const float value = effect->getParameter(effect, i);
            if (!(value >= 0.0f && value <= 1.0f)) {
                ++result.outOfRange;
            }
        }
        if (effect->getParameter(effect, kParameters) != 0.0f ||
            effect->getParameter(effect, -1) != 0.0f) {
            ++result.outOfRangeIndexNotZero;
        }
        if (round % 64 == 0) {
            std::this_thread::yield();
        }
    }
    return result;
}

TEST(HostConcurrency, AudioControlAndReaderThreadsOnOneInstance) {
    vst2host::Library library(QUESSA_LIBRARY_PATH);
    ASSERT_TRUE(library.loaded()) << library.error();
    ASSERT_NE(library.entry(), nullptr);
    CountingHost host(transport, kParameters);
    vst2host::Instance instance(library.entry(), &host);
    vst2::AEffect* effect = instance.effect();
    ASSERT_NE(effect, nullptr);
    // Switched on before the threads start, as hosts do before the first block.
    effect->dispatcher(effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, vst2::effSetBlockSize, 0, kMaxBlock, nullptr, 0.0f);
    effect->dispatcher(effect, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);

    PauseGate gate;
    AudioResult audio;
    ControlResult control;
    ReaderResult reader;
    std::thread audioThread([&] { audio = runAudio(effect, gate); });
    std::thread controlThread([&] { control = runControl(effect, gate); });
    std::thread readerThread([&] { reader = runReader(effect); });
    audioThread.join();
    controlThread.join();
    readerThread.join();

    EXPECT_EQ(audio.blocks, kAudioBlocks);
    EXPECT_EQ(audio.nonFiniteSamples, 0) << "first in block " << audio.firstBadBlock;
    EXPECT_GT(host.automateRequests.load(), 0);
    EXPECT_EQ(host.badAutomateRequests.load(), 0);
    EXPECT_EQ(control.chunkLoadsRefused, 0);
    EXPECT_EQ(control.wrongChunkSizes, 0) << "of " << control.chunkSaves << " saves";
    EXPECT_EQ(control.badTexts, 0);
    EXPECT_EQ(control.suspends, kControlRounds / 25);
    EXPECT_EQ(reader.outOfRange, 0);
    EXPECT_EQ(reader.outOfRangeIndexNotZero, 0);

    // The instance works on alone and closes.
    std::vector<float> left(256, 0.25f), right(256, -0.25f);
    float* channels[2] = {left.data(), right.data()};
    effect->processReplacing(effect, channels, channels, 256);
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
    }
    EXPECT_EQ(instance.close(), 0);
}

// A host that never switches the plug-in on: the first block prepares it on the audio
// thread while the control thread already asks for display texts (the cut offset's text
// reads the rate that prepare writes). Several instances, so the first blocks meet the
// texts at different moments.
TEST(HostConcurrency, FirstBlockPreparesWhileTextsAreRead) {
    vst2host::Library library(QUESSA_LIBRARY_PATH);
    ASSERT_TRUE(library.loaded()) << library.error();
    ASSERT_NE(library.entry(), nullptr);
    CountingHost host(transport, kParameters);
    constexpr int kInstances = 8;
    constexpr int kBlocks = 40;
    constexpr int32_t kFrames = 64;
    for (int round = 0; round < kInstances; ++round) {
        vst2host::Instance instance(library.entry(), &host);
        vst2::AEffect* effect = instance.effect();
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, vst2::effSetSampleRate, 0, 0, nullptr, 22050.0f);
        effect->setParameter(effect, 8, 1.0f); // cut offset +12 st: the text reads the rate
        std::atomic<bool> done{false};
        int badTexts = 0;
        std::thread texts([&] {
            char text[64];
            while (!done.load(std::memory_order_acquire)) {
                std::memset(text, 0, sizeof text);
                effect->dispatcher(effect, vst2::effGetParamDisplay, 8, 0, text, 0.0f);
                // 10 kHz at 44100 Hz before the first block, cut at 0.45 x 22050 Hz after.
                const std::string shown = text;
                if (shown != "10.0 kHz" && shown != "9.9 kHz") {
                    ++badTexts;
                }
            }
        });
        std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
        float* channels[2] = {left.data(), right.data()};
        for (int b = 0; b < kBlocks; ++b) {
            effect->processReplacing(effect, channels, channels, kFrames);
        }
        done.store(true, std::memory_order_release);
        texts.join();
        EXPECT_EQ(badTexts, 0);
        char text[64] = {};
        effect->dispatcher(effect, vst2::effGetParamDisplay, 8, 0, text, 0.0f);
        EXPECT_STREQ(text, "9.9 kHz");
        EXPECT_EQ(instance.close(), 0);
    }
}

} // namespace
} // namespace qvx::testing
