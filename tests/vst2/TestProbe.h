// What the test plug-ins tell the test host about their inner calls. They send
// these requests through the ordinary host callback with opcodes no real host
// uses, so a test observes prepare, reset and process from the host's side.
#pragma once

#include <cstdint>

namespace qvx::testing {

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
