// The LV2 library's run makes no heap call: the first run after activate (which
// starts again from the ports), port changes of every control, presets, the
// power crossfade, sleep on long silence and waking, in-place buffers; with the
// inline display's queue_draw too, its picture rendered between runs. This
// program's own malloc and free see every heap call the library makes.
#include "Lv2Edition.h"
#include "lv2/InlineDisplay.h"
#include "support/ToneBlock.h"
#include "vst2/realtime/AllocationCounter.h"

#include <gtest/gtest.h>

namespace quessa::testing {
namespace {

using qvx::testing::countHeapCalls;
using qvx::testing::HeapCalls;

constexpr uint32_t kBlock = ToneBlock::kFrames;

// Without this the zero counts below would prove nothing: the library's own
// allocations in instantiate and releases in cleanup arrive at this program.
// The host makes no heap call of its own in instantiate, run and cleanup, so the counts are
// the library's.
TEST(Lv2RunHeap, SeesTheLibrarysHeapCallsOutsideRun) {
    const Lv2Edition edition(48000.0);
    ASSERT_EQ("", edition.error());
    lv2host::Instance second(edition.library.descriptor(0), kReleasedPorts, QUESSA_LV2_BUNDLE);
    const HeapCalls creation = countHeapCalls([&] { second.instantiate(44100.0); });
    ASSERT_TRUE(second.ok()) << second.error();
    // The plug-in object and the instance record, nothing else: building an instance fills
    // fixed storage inside them.
    EXPECT_EQ(creation.allocations, 2u) << creation.describe();
    const HeapCalls cleanup = countHeapCalls([&] { second.cleanup(); });
    EXPECT_EQ(cleanup.releases, 2u) << cleanup.describe();
}

// Every phase's runs make no heap call; with `display`, the picture is rendered after each
// run (outside the count), as a host's GUI thread would between runs.
void runPhases(lv2host::Instance& lv2, bool display) {
    for (int32_t i = 0; i < 10; ++i) {
        lv2.control(i) = 0.0f;
    }
    lv2.control(1) = 7000.0f;
    lv2.control(6) = 55.0f;
    lv2.control(7) = 1.0f;
    lv2.control(9) = 1.0f;
    lv2.activate();
    ToneBlock b;

    struct Phase {
        const char* name;
        int32_t parameter; // -1: none
        float value;
        bool silent;
        int blocks;
    };
    const Phase phases[] = {
        {"first run", -1, 0.0f, false, 4},     {"threshold", 2, -50.0f, false, 4},
        {"range", 3, 9.0f, false, 2},          {"shape", 4, 1.0f, false, 2},
        {"listen", 5, 1.0f, false, 2},         {"listen", 5, 2.0f, false, 2},
        {"release", 6, 200.0f, false, 2},      {"width", 7, 4.0f, false, 2},
        {"cut offset", 8, 6.0f, false, 2},     {"output", 0, -6.0f, false, 2},
        {"power off", 9, 0.0f, false, 4},      {"power on", 9, 1.0f, false, 4},
        {"frequency", 1, 12000.0f, false, 2},  {"silence (sleep)", -1, 0.0f, true, 2000},
        {"change asleep", 2, -30.0f, true, 4}, {"wake", -1, 0.0f, false, 8},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        for (int k = 0; k < phase.blocks; ++k) {
            b.fill(phase.silent);
            const HeapCalls calls = countHeapCalls([&] {
                if (phase.parameter >= 0 && k == 0) {
                    lv2.control(phase.parameter) = phase.value;
                }
                lv2.run(b.inputs, k % 2 == 0 ? b.outputs : b.inputs, kBlock);
            });
            ASSERT_TRUE(calls.none()) << calls.describe();
            if (display) {
                ASSERT_NE(lv2host::InlineDisplayHost::render(lv2, 80 + k % 100, 60), nullptr);
            }
        }
    }
    EXPECT_GT(lv2.meter(1), -60.0f) << "the plug-in heard the signal";
}

TEST(Lv2RunHeap, RunMakesNoHeapCall) {
    Lv2Edition edition(48000.0);
    ASSERT_EQ("", edition.error());
    runPhases(edition.instance, false);
}

TEST(Lv2RunHeap, RunMakesNoHeapCallWithTheInlineDisplay) {
    lv2host::InlineDisplayHost display;
    Lv2Edition edition(48000.0, display.features());
    ASSERT_EQ("", edition.error());
    runPhases(edition.instance, true);
    EXPECT_GT(display.queueDraws(), 0u) << "the plug-in asked for redraws while it ran";
}

// render allocates its picture's storage the first time and again only when the picture grows.
TEST(Lv2RunHeap, RenderAllocatesOnlyWhenThePictureGrows) {
    Lv2Edition edition(48000.0);
    ASSERT_EQ("", edition.error());
    struct Render {
        uint32_t width, maxHeight;
        uint64_t allocations, releases;
    };
    const Render renders[] = {
        {160, 80, 1, 0}, {160, 80, 0, 0},  {80, 40, 0, 0},    {160, 100, 0, 0},
        {250, 90, 1, 1}, {250, 200, 1, 1}, {1024, 512, 1, 1}, {16, 8, 0, 0},
    };
    for (const Render& r : renders) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.maxHeight));
        const HeapCalls calls = countHeapCalls([&] {
            ASSERT_NE(lv2host::InlineDisplayHost::render(edition.instance, r.width, r.maxHeight),
                      nullptr);
        });
        EXPECT_EQ(calls.allocations, r.allocations) << calls.describe();
        EXPECT_EQ(calls.releases, r.releases) << calls.describe();
    }
}

} // namespace
} // namespace quessa::testing
