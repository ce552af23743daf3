// What the test plug-ins tell the test host about their inner calls. Each test
// plug-in library exports one C function besides its entry point, through which
// the test host hands it the function that receives these probes; so a test
// observes prepare, reset and process from the host's side, and the VST 2.x
// adapter carries nothing for the tests.
#pragma once

#include <cstdint>

namespace qvx::testing {

// Receives one probe: the plug-in object that sent it (the effect record's object field),
// the probe code and its value and pointer. Only plug-ins linked to a host probe.
using ProbeSink = void (*)(const void* plugin, int32_t probe, intptr_t value, void* ptr);
// The test plug-in libraries' extra export, of type SetProbeSink: sets the library's sink
// (null: none).
constexpr const char* kSetProbeSinkSymbol = "quessa_test_set_probe_sink";
using SetProbeSink = void (*)(ProbeSink sink);

// ptr: a PrepareReport; sent from prepare().
constexpr int32_t kProbePrepare = 0x51E55001;
// value: the library's live test plug-in objects; sent from reset().
constexpr int32_t kProbeReset = 0x51E55002;
// ptr: the ProcessBlock; sent at the start of process(), before it writes.
constexpr int32_t kProbeProcess = 0x51E55003;
// value: the library's live test plug-in objects left; sent from the destructor.
constexpr int32_t kProbeDestroyed = 0x51E55004;

struct PrepareReport {
    double sampleRate;
    int32_t maxBlockSize;
};

// Test plug-in parameters, by index.
enum TestParameter : int32_t {
    kGain = 0,     // Continuous 0..2, default 1: output = input x gain
    kLongName = 1, // 70-character name, 42-character unit, 40-character display
    kThirty = 2,   // 30-character name; not automatable
    kMode = 3,     // Choice "Low", "Mid", "High"
    kSteps = 4,    // Integer -3.5 .. 9.5
    kFail = 5,     // Boolean: process() returns at once while it is on
    kTestParameterCount = 6,
};

} // namespace qvx::testing
