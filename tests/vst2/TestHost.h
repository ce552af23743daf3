// The host of the tests: the project's VST 2.x host library, bound to the
// process so the records' user field stays as the plug-in left it. It records
// every request the plug-in sends to its host callback, answering the version
// and time queries, and what the test plug-ins report through it.
#pragma once

#include "TestProbe.h"
#include "formats/vst2/vst2.h"
#include "framework/Plugin.h"
#include "vst2/Host.h"
#include "vst2/Instance.h"
#include "vst2/Library.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvx::testing {

// A request as it arrived; its ptr may point at memory that is gone since.
using HostRequest = vst2host::Request;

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

class TestHost : public vst2host::Host {
public:
    TestHost();
    ~TestHost() override; // closes every instance still open
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Calls the entry point with this host's callback (or with none); the
    // instance is closed by the host's destructor unless closed before.
    vst2::AEffect* open(const vst2host::Library& library, bool withCallback = true);
    // Sends effClose; answers its result.
    intptr_t close(vst2::AEffect* effect);

    intptr_t dispatch(vst2::AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                      void* ptr = nullptr, float opt = 0.0f);
    void process(vst2::AEffect* effect, float** inputs, float** outputs, int32_t frames);

    // Requests with the given opcode, in arrival order.
    std::vector<HostRequest> requestsOf(int32_t opcode) const;
    void clearRecords();

    // Answers (versionAnswer, answerTime and timeInfo) are the host library's.

    // Records.
    std::vector<HostRequest> requests;
    std::vector<PrepareCall> prepares;
    int resets = 0;
    int liveObjects = -1; // as a test plug-in last reported it (reset or destruction)
    std::vector<ProcessReport> processes;
    std::vector<std::vector<vst2::VstMidiEvent>> midiOutput; // one list per send
    std::vector<int32_t> eventOrder;                         // probe and request opcodes in order

protected:
    std::optional<intptr_t> onRequest(const vst2host::Request& request) override;

private:
    std::vector<std::unique_ptr<vst2host::Instance>> open_;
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
