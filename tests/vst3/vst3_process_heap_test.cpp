// The VST 3 library's process makes no heap call: parameter changes of every control,
// programs, the meters reported as output changes, the power crossfade through the bypass,
// sleep on long silence and waking, a flush without audio. This program's own malloc and
// free see every heap call the library makes.
#include "Vst3AudioSession.h"
#include "vst2/realtime/AllocationCounter.h"
#include "vst3/Instance.h"

#include <gtest/gtest.h>

namespace quessa::testing {
namespace {

using qvx::testing::countHeapCalls;
using qvx::testing::HeapCalls;

// Without this the zero counts below would prove nothing: the library's own allocations
// when it builds an instance arrive at this program. They are the component object and the
// plug-in object, nothing else: building an instance fills fixed storage inside them.
TEST(Vst3ProcessHeap, SeesTheLibrarysHeapCallsOutsideProcess) {
    vst3host::Instance vst3(QUESSA_VST3_LIBRARY);
    ASSERT_TRUE(vst3.ok()) << vst3.error;
    void* object = nullptr;
    const HeapCalls creation = countHeapCalls([&] {
        v3_cpp_obj(vst3.factory)
            ->create_instance(vst3.factory, vst3.classId, v3_component_iid, &object);
    });
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(creation.allocations, 2u) << creation.describe();
    const HeapCalls release =
        countHeapCalls([&] { v3_cpp_obj_unref(static_cast<v3_component**>(object)); });
    EXPECT_EQ(release.releases, 2u) << release.describe();
}

TEST(Vst3ProcessHeap, ProcessMakesNoHeapCall) {
    vst3host::Instance vst3(QUESSA_VST3_LIBRARY);
    ASSERT_TRUE(vst3.ok()) << vst3.error;
    ASSERT_EQ(V3_OK, vst3.setup(48000.0, vst3session::kBlock));
    vst3.switchOn();
    vst3session::Session session(vst3);
    for (const vst3session::Phase& phase : vst3session::kPhases) {
        for (int b = 0; b < phase.blocks; ++b) {
            session.prepare(phase, b);
            v3_result rc = V3_OK;
            const HeapCalls calls = countHeapCalls([&] { rc = session.run(); });
            ASSERT_EQ(V3_OK, rc) << phase.name;
            ASSERT_TRUE(calls.none()) << phase.name << ": " << calls.describe();
        }
    }
}

} // namespace
} // namespace quessa::testing
