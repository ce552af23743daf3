// The CLAP library's process and params flush make no heap call: the first block after
// activate, a value of every parameter (at frame 0 and inside the block), the power
// crossfade, sleep on long silence and waking, in-place buffers, a reset, the meters sent
// as value events. This program's own malloc and free see every heap call the library
// makes; the host's event lists hold their events in fixed storage.
#include "clap/Instance.h"
#include "clap/Library.h"
#include "support/ToneBlock.h"
#include "vst2/realtime/AllocationCounter.h"

#include <gtest/gtest.h>

namespace quessa::testing {
namespace {

using qvx::testing::countHeapCalls;
using qvx::testing::HeapCalls;

constexpr uint32_t kBlock = ToneBlock::kFrames;

// Without this the zero counts below would prove nothing: the library's own allocations
// when an instance is made and released arrive at this program. Building an instance takes
// exactly two: the instance record (with the state storage and the meters' last values in
// it) and the plug-in object; nothing after it allocates.
TEST(ClapProcessHeap, SeesTheLibrarysHeapCallsOutsideProcess) {
    claphost::Library library(QUESSA_CLAP_LIBRARY);
    ASSERT_TRUE(library.error().empty()) << library.error();
    const clap_plugin_factory_t* factory = library.factory();
    ASSERT_NE(nullptr, factory);
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(nullptr, descriptor);
    clap_host_t host{};
    host.clap_version = CLAP_VERSION;
    const clap_plugin_t* plugin = nullptr;
    const HeapCalls creation =
        countHeapCalls([&] { plugin = factory->create_plugin(factory, &host, descriptor->id); });
    ASSERT_NE(nullptr, plugin);
    EXPECT_EQ(2u, creation.allocations) << creation.describe();
    const HeapCalls destruction = countHeapCalls([&] { plugin->destroy(plugin); });
    EXPECT_EQ(2u, destruction.releases) << destruction.describe();
}

TEST(ClapProcessHeap, ProcessAndFlushMakeNoHeapCall) {
    claphost::Library library(QUESSA_CLAP_LIBRARY);
    ASSERT_TRUE(library.error().empty()) << library.error();
    claphost::Instance clap(library);
    ASSERT_TRUE(clap.problem().empty()) << clap.problem();
    ASSERT_TRUE(clap.activate(48000.0, 1, kBlock));
    ASSERT_TRUE(clap.startProcessing());
    ToneBlock b;
    claphost::InputEvents events;
    claphost::OutputEvents sent;
    uint32_t meterEvents = 0;

    struct Phase {
        const char* name;
        int32_t parameter; // -1: none
        double value;      // CLAP's value: Power is CLAP's bypass
        uint32_t time;
        bool silent;
        int blocks;
    };
    const Phase phases[] = {
        {"first block", -1, 0.0, 0, false, 4},   {"threshold", 2, -50.0, 0, false, 4},
        {"range", 3, 9.0, 100, false, 2},        {"shape", 4, 0.0, 0, false, 2},
        {"listen", 5, 1.0, 7, false, 2},         {"listen", 5, 2.0, 0, false, 2},
        {"release", 6, 200.0, 0, false, 2},      {"width", 7, 4.0, 255, false, 2},
        {"cut offset", 8, 6.0, 0, false, 2},     {"output", 0, -6.0, 0, false, 2},
        {"bypass", 9, 1.0, 30, false, 4},        {"bypass off", 9, 0.0, 0, false, 4},
        {"frequency", 1, 12000.0, 0, false, 2},  {"silence (sleep)", -1, 0.0, 0, true, 200},
        {"change asleep", 2, -30.0, 0, true, 4}, {"wake", -1, 0.0, 0, false, 8},
        {"reset", -2, 0.0, 0, false, 4},         {"flush", -3, -20.0, 0, false, 4},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        for (int k = 0; k < phase.blocks; ++k) {
            b.fill(phase.silent);
            events.clear();
            sent.clear();
            if (phase.parameter >= 0 && k == 0) {
                events.addValue(static_cast<clap_id>(phase.parameter), phase.value, phase.time);
            }
            const HeapCalls calls = countHeapCalls([&] {
                if (phase.parameter == -2 && k == 0) {
                    clap.reset();
                }
                if (phase.parameter == -3 && k == 0) {
                    claphost::InputEvents flushed;
                    flushed.addValue(2, phase.value);
                    clap.flush(flushed, sent);
                }
                clap.process(b.inputs, k % 2 == 0 ? b.outputs : b.inputs, kBlock, events, sent);
            });
            ASSERT_TRUE(calls.none()) << calls.describe();
            meterEvents += sent.count();
        }
    }
    EXPECT_GT(*clap.value(11), -60.0) << "the plug-in heard the signal";
    EXPECT_GT(meterEvents, 10u) << "meters went out as value events";
}

} // namespace
} // namespace quessa::testing
