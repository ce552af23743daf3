// A small VST 2.x host for the tests: loads a plug-in library with dlopen,
// creates instances through VSTPluginMain and records every request the
// plug-in sends to its host callback, answering the version and time queries.
#pragma once

#include "TestProbe.h"
#include "formats/vst2/vst2.h"
#include "framework/Plugin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx::testing {

// One loaded plug-in library; unloaded on destruction.
class PluginLibrary {
public:
    explicit PluginLibrary(const char* path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return handle != nullptr; }
    const std::string& error() const { return loadError; }
    // The library's VSTPluginMain, or null.
    vst2::AEffect* (*entry)(vst2::HostCallback) = nullptr;
    // The named symbol, or null.
    void* symbol(const char* name) const;

private:
    void* handle = nullptr;
    std::string loadError;
};

struct HostRequest {
    vst2::AEffect* effect;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};

// What a test plug-in's process() saw when it started.
struct ProcessReport {
    vst2::AEffect* effect;
    ProcessBlock block;
    std::vector<MidiMessage> midi;
    std::vector<std::vector<float>> outputsAtStart; // per output channel
    uint64_t fpControl;
};

struct PrepareCall {
    vst2::AEffect* effect;
    double sampleRate;
    int32_t maxBlockSize;
};

class TestHost {
public:
    TestHost();
    ~TestHost(); // closes every instance still open
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Calls the entry point with this host's callback (or with none); the
    // instance is closed by the host's destructor unless closed before.
    vst2::AEffect* open(const PluginLibrary& library, bool withCallback = true);
    // Sends effClose; answers its result.
    intptr_t close(vst2::AEffect* effect);

    intptr_t dispatch(vst2::AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                      void* ptr = nullptr, float opt = 0.0f);
    void process(vst2::AEffect* effect, float** inputs, float** outputs, int32_t frames);

    // Requests with the given opcode, in arrival order.
    std::vector<HostRequest> requestsOf(int32_t opcode) const;
    void clearRecords();

    // Answers.
    intptr_t versionAnswer = 2400;
    bool answerTime = false; // answer audioMasterGetTime with timeInfo, else 0
    vst2::VstTimeInfo timeInfo{};

    // Records.
    std::vector<HostRequest> requests;
    std::vector<PrepareCall> prepares;
    int resets = 0;
    int liveObjects = -1; // as a test plug-in last reported it (reset or destruction)
    std::vector<ProcessReport> processes;
    std::vector<std::vector<vst2::VstMidiEvent>> midiOutput; // one list per send
    std::vector<int32_t> eventOrder;                         // probe and request opcodes in order

private:
    static intptr_t callback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                             void* ptr, float opt);
    intptr_t answer(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                    float opt);

    std::vector<vst2::AEffect*> open_;
};

// A buffer of frames for each of a few channels, with the pointer arrays a
// host hands to processReplacing.
struct AudioBuffers {
    AudioBuffers(int32_t channels, int32_t frames, float fill = 0.0f);
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
    float** channels() { return pointers.data(); }
};

} // namespace qvx::testing
