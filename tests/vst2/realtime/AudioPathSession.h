// A host session that leads one Quessa instance down every road of its audio
// path, in phases. Each phase has a control part (requests a host sends from its
// control thread: program switches, chunk loads, suspend, rate and block size,
// resume) and an audio part that makes only the calls a host makes on its audio
// thread: processReplacing, effProcessEvents, setParameter and getParameter.
// The real-time tests wrap every audio part: one counts heap calls, the other
// traces system calls.
//
// The audio parts allocate nothing and make no system call of their own: every
// buffer is made when the session is, and the host (a CountingHost) only answers
// and counts.
#pragma once

#include "CountingHost.h"
#include "formats/vst2/vst2.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qvx::testing::audiopath {

// ---- The host -------------------------------------------------------------------------

// The transport every block reads.
inline const vst2::VstTimeInfo transport = [] {
    vst2::VstTimeInfo t{};
    t.samplePos = 4096.0;
    t.sampleRate = 44100.0;
    t.ppqPos = 8.5;
    t.tempo = 128.0;
    t.barStartPos = 8.0;
    t.cycleStartPos = 4.0;
    t.cycleEndPos = 12.0;
    t.timeSigNumerator = 7;
    t.timeSigDenominator = 8;
    t.flags = vst2::kVstTransportPlaying | vst2::kVstTransportCycleActive | vst2::kVstPpqPosValid |
              vst2::kVstTempoValid | vst2::kVstBarsValid | vst2::kVstCyclePosValid |
              vst2::kVstTimeSigValid;
    return t;
}();

// ---- The session ----------------------------------------------------------------------

enum Parameter : int32_t {
    kOutput = 0,
    kThreshold = 2,
    kShape = 4,
    kListen = 5,
    kRelease = 6,
    kCutOffset = 8,
    kPower = 9,
    kParameterCount = 12,
};

struct Stereo {
    explicit Stereo(int32_t frames)
        : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames)) {}
    std::vector<float> left, right;
};

class Session {
public:
    static constexpr int32_t kFrames = 48000; // the longest stretch of one signal

    explicit Session(vst2::AEffect* e)
        : effect(e), sound(kFrames), silence(kFrames), nonFinite(kFrames), work(kFrames),
          out(kFrames) {
        // Hiss with a 6 kHz whistle, loud enough for the detector at every rate used.
        uint32_t seed = 12345;
        for (size_t n = 0; n < sound.left.size(); ++n) {
            seed = seed * 1664525u + 1013904223u;
            const float noise =
                static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / 8388608.0f;
            const float tone = std::sin(0.8545f * static_cast<float>(n));
            sound.left[n] = 0.3f * noise + 0.4f * tone;
            sound.right[n] = 0.3f * noise - 0.4f * tone;
        }
        for (size_t n = 0; n < nonFinite.left.size(); ++n) {
            nonFinite.left[n] = n % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.25f;
            nonFinite.right[n] = n % 7 == 0 ? -std::numeric_limits<float>::infinity() : -0.25f;
        }
        for (int32_t i = 0; i < kMidiEvents; ++i) {
            vst2::VstMidiEvent& m = midi[i];
            m.type = vst2::kVstMidiType;
            m.byteSize = static_cast<int32_t>(sizeof(vst2::VstMidiEvent));
            m.deltaFrames = (i * 389) % 700 - 5; // out of order, one negative, some beyond
            m.midiData[0] = static_cast<char>(i % 2 == 0 ? 0x90 : 0x80);
            m.midiData[1] = static_cast<char>(60 + i);
            m.midiData[2] = 100;
            midiList.events[i] = reinterpret_cast<vst2::VstEvent*>(&m);
        }
        midiList.numEvents = kMidiEvents;
        midiList.reserved = 0;
    }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void set(int32_t index, float value) { effect->setParameter(effect, index, value); }
    float get(int32_t index) { return effect->getParameter(effect, index); }

    // `frames` frames of `signal` in blocks of `size`, into `out`.
    void process(Stereo& signal, int32_t frames, int32_t size) {
        for (int32_t pos = 0; pos < frames; pos += size) {
            const int32_t n = size < frames - pos ? size : frames - pos;
            const auto at = static_cast<size_t>(pos);
            float* inputs[2] = {&signal.left[at], &signal.right[at]};
            float* outputs[2] = {&out.left[at], &out.right[at]};
            effect->processReplacing(effect, inputs, outputs, n);
        }
    }

    // Sound copied into `work` and processed there in place, in odd block sizes.
    void processInPlace() {
        work = sound;
        int32_t pos = 0;
        for (int32_t n : {1, 7, 129, 333, 64, 1000, 2}) {
            const auto at = static_cast<size_t>(pos);
            float* channels[2] = {&work.left[at], &work.right[at]};
            effect->processReplacing(effect, channels, channels, n);
            pos += n;
        }
    }

    // The events a host hands over on the audio thread right before a block.
    void sendMidi() { dispatch(vst2::effProcessEvents, 0, 0, &midiList); }

    vst2::AEffect* effect;
    Stereo sound, silence, nonFinite, work, out;
    std::vector<uint8_t> chunk;

private:
    static constexpr int32_t kMidiEvents = 16;
    vst2::VstMidiEvent midi[kMidiEvents] = {};
    vst2::VstEventList<kMidiEvents> midiList = {};
};

// ---- The phases -----------------------------------------------------------------------

enum class Sleep { Any, Awake, Asleep };

struct Phase {
    const char* name;
    void (*control)(Session&); // before the audio part; null when there is none
    void (*audio)(Session&);
    Sleep after;        // where the silence sleep must stand after the audio part
    bool reportsToHost; // the audio part must send automation to the host
};

inline void suspend(Session& s) {
    s.dispatch(vst2::effMainsChanged, 0, 0);
}
inline void resume(Session& s) {
    s.dispatch(vst2::effMainsChanged, 0, 1);
}

// In this order, on one fresh instance that the host has not switched on.
inline const Phase kPhases[] = {
    {"first block prepares lazily", nullptr, [](Session& s) { s.process(s.sound, 1024, 256); },
     Sleep::Awake, true},
    {"parameters set and read, power and listen switched", nullptr,
     [](Session& s) {
         for (int32_t i = -1; i <= kParameterCount; ++i) {
             s.set(i, s.get(i));
         }
         s.set(kPower, 0.0f);
         s.set(kListen, 0.5f);
         s.set(kCutOffset, 0.9f);
         s.set(kOutput, 0.8f);
         s.process(s.sound, 2048, 512);
         s.set(kListen, 1.0f);
         s.set(kPower, 1.0f);
         s.process(s.sound, 2048, 512);
         s.set(kListen, 0.0f);
         s.set(kShape, 0.0f);
         s.process(s.sound, 2048, 512);
     },
     Sleep::Awake, false},
    {"MIDI events before blocks", nullptr,
     [](Session& s) {
         s.sendMidi();
         s.process(s.sound, 512, 512);
         s.sendMidi();
         s.sendMidi();
         s.process(s.sound, 100, 100);
     },
     Sleep::Awake, false},
    {"meters reported to the host", [](Session& s) { s.set(kThreshold, 0.0f); },
     [](Session& s) { s.process(s.sound, Session::kFrames, 64); }, Sleep::Awake, true},
    {"program switch resets before the next block",
     [](Session& s) { s.dispatch(vst2::effSetProgram, 0, 4); },
     [](Session& s) { s.process(s.sound, 4096, 256); }, Sleep::Awake, true},
    {"chunk load resets before the next block",
     [](Session& s) {
         void* data = nullptr;
         const intptr_t size = s.dispatch(vst2::effGetChunk, 0, 0, &data);
         const auto* bytes = static_cast<const uint8_t*>(data);
         s.chunk.assign(bytes, bytes + size);
         s.set(kThreshold, 0.9f);
         s.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(s.chunk.size()), s.chunk.data());
     },
     [](Session& s) { s.process(s.sound, 4096, 256); }, Sleep::Awake, true},
    {"sample rate change prepares at the next block",
     [](Session& s) {
         suspend(s);
         s.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
         s.dispatch(vst2::effSetBlockSize, 0, 256);
     },
     [](Session& s) { s.process(s.sound, 4096, 256); }, Sleep::Awake, true},
    {"rate and block size changed, then resumed",
     [](Session& s) {
         suspend(s);
         s.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 96000.0f);
         s.dispatch(vst2::effSetBlockSize, 0, 64);
         resume(s);
     },
     [](Session& s) {
         s.process(s.sound, 4096, 64);
         s.process(s.sound, 4096, 1024); // beyond the announced block size
     },
     Sleep::Awake, true},
    {"falls asleep on silence",
     [](Session& s) {
         suspend(s);
         s.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 8000.0f);
         s.set(kRelease, 0.0f); // 10 ms: a short hangover at 8000 Hz
         resume(s);
     },
     [](Session& s) {
         s.process(s.sound, 2000, 256);
         s.process(s.silence, 24000, 256);
     },
     Sleep::Asleep, true},
    {"skips silent blocks while asleep", nullptr,
     [](Session& s) { s.process(s.silence, 8192, 512); }, Sleep::Asleep, false},
    {"a parameter change wakes it", nullptr,
     [](Session& s) {
         s.set(kOutput, 0.6f); // the output gain glides: the core is not settled
         s.process(s.silence, 1, 1);
     },
     Sleep::Awake, false},
    {"sleeps again on silence", nullptr, [](Session& s) { s.process(s.silence, 24000, 256); },
     Sleep::Asleep, false},
    {"sound wakes it", nullptr, [](Session& s) { s.process(s.sound, 256, 128); }, Sleep::Awake,
     false},
    {"odd blocks in place", nullptr, [](Session& s) { s.processInPlace(); }, Sleep::Awake, false},
    {"non-finite input", nullptr, [](Session& s) { s.process(s.nonFinite, 2048, 128); },
     Sleep::Awake, false},
    {"suspend and resume",
     [](Session& s) {
         suspend(s);
         resume(s);
     },
     [](Session& s) { s.process(s.sound, 2048, 128); }, Sleep::Awake, true},
};

} // namespace qvx::testing::audiopath
