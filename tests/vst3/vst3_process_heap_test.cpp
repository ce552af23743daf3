// The VST 3 library's process makes no heap call: parameter changes of every control,
// programs, the meters reported as output changes, the power crossfade through the bypass,
// sleep on long silence and waking, a flush without audio. This program's own malloc and
// free see every heap call the library makes.
#include "Vst3Instance.h"
#include "host/realtime/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quessa::testing {
namespace {

using qvx::testing::countHeapCalls;
using qvx::testing::HeapCalls;

constexpr int32_t kBlock = 256;

// Without this the zero counts below would prove nothing: the library's own allocations
// when it builds an instance arrive at this program.
TEST(Vst3ProcessHeap, SeesTheLibrarysHeapCallsOutsideProcess) {
    Vst3Instance vst3(QUESSA_VST3_LIBRARY);
    ASSERT_TRUE(vst3.ok()) << vst3.error;
    void* object = nullptr;
    const HeapCalls creation = countHeapCalls([&] {
        v3_cpp_obj(vst3.factory)
            ->create_instance(vst3.factory, vst3.classId, v3_component_iid, &object);
    });
    ASSERT_NE(nullptr, object);
    EXPECT_GT(creation.allocations, 2u) << creation.describe();
    const HeapCalls release =
        countHeapCalls([&] { v3_cpp_obj_unref(static_cast<v3_component**>(object)); });
    EXPECT_GT(release.releases, 2u) << release.describe();
}

TEST(Vst3ProcessHeap, ProcessMakesNoHeapCall) {
    Vst3Instance vst3(QUESSA_VST3_LIBRARY);
    ASSERT_TRUE(vst3.ok()) << vst3.error;
    ASSERT_EQ(V3_OK, vst3.setup(48000.0, kBlock));
    vst3.switchOn();
    std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    uint32_t position = 0;

    struct Phase {
        const char* name;
        v3_param_id id; // 0xFFFFFFFF: none
        double value;
        bool silent;
        int blocks;
    };
    constexpr v3_param_id kNone = 0xFFFFFFFFu;
    constexpr v3_param_id kProgram = 0x7072676Du;
    const Phase phases[] = {
        {"first blocks", kNone, 0.0, false, 4},
        {"threshold", 2, 0.1, false, 4},
        {"range", 3, 0.7, false, 2},
        {"shape", 4, 0.0, false, 2},
        {"listen", 5, 1.0, false, 2},
        {"release", 6, 0.9, false, 2},
        {"width", 7, 0.6, false, 2},
        {"cut offset", 8, 0.8, false, 2},
        {"output", 0, 0.2, false, 2},
        {"bypass", 9, 1.0, false, 4},
        {"bypass off", 9, 0.0, false, 4},
        {"program", kProgram, 0.5, false, 4},
        {"silence until asleep", kNone, 0.0, true, 600},
        {"change while asleep", 2, 0.2, true, 4},
        {"wake", kNone, 0.0, false, 4},
    };
    for (const Phase& phase : phases) {
        for (int b = 0; b < phase.blocks; ++b) {
            for (int32_t n = 0; n < kBlock; ++n, ++position) {
                const float x = phase.silent
                                    ? 0.0f
                                    : 0.4f * std::sin(0.9f * static_cast<float>(position)) +
                                          0.2f * std::sin(0.05f * static_cast<float>(position));
                in[0][static_cast<size_t>(n)] = x;
                in[1][static_cast<size_t>(n)] = -x;
            }
            if (b == 0 && phase.id != kNone) {
                Queue* q = vst3.input.add(phase.id);
                q->offsets[0] = 0;
                q->values[0] = phase.value;
                q->count = 1;
            }
            v3_result rc = V3_OK;
            const HeapCalls calls = countHeapCalls([&] {
                rc = vst3.process(inputs, outputs, kBlock);
                rc = rc == V3_OK ? vst3.process(nullptr, nullptr, 0) : rc;
            });
            ASSERT_EQ(V3_OK, rc) << phase.name;
            ASSERT_TRUE(calls.none()) << phase.name << ": " << calls.describe();
        }
    }
}

} // namespace
} // namespace quessa::testing
