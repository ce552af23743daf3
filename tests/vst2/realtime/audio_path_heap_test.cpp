// The real library's audio path makes no heap call: processReplacing (with the
// lazy preparation, the resets after a program switch, a chunk load, a suspend
// and resume, the sleep on silence, the meter reports), effProcessEvents,
// setParameter and getParameter. This program's own malloc and free see every heap
// call the library makes, its C++ runtime's operator new and delete included.
#include "AllocationCounter.h"
#include "AudioPathSession.h"
#include "CountingHost.h"
#include "QuessaObject.h"
#include "vst2/Instance.h"
#include "vst2/Library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>

namespace qvx::testing {
namespace {

using audiopath::Session;
using audiopath::Sleep;

class AudioPathHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.loaded()) << library.error();
        ASSERT_NE(library.entry(), nullptr);
    }

    // True when one of the recorded allocations was made by code of the library.
    bool madeByTheLibrary(const HeapCalls& calls) const {
        Dl_info self{};
        if (dladdr(reinterpret_cast<const void*>(library.entry()), &self) == 0) {
            return false;
        }
        for (int i = 0; i < HeapCalls::kRecorded && static_cast<uint64_t>(i) < calls.allocations;
             ++i) {
            Dl_info info{};
            if (dladdr(calls.callers[i], &info) != 0 && info.dli_fbase == self.dli_fbase) {
                return true;
            }
        }
        return false;
    }

    vst2host::Library library{QUESSA_LIBRARY_PATH};
    CountingHost host{audiopath::transport, audiopath::kParameterCount};
};

// Without this the zero counts below would prove nothing: the library's own
// allocations outside the audio path arrive at this program's malloc and free.
TEST_F(AudioPathHeapTest, SeesTheLibrarysHeapCallsOutsideTheAudioPath) {
    std::optional<vst2host::Instance> instance;
    const HeapCalls creation = countHeapCalls([&] { instance.emplace(library.entry(), &host); });
    vst2::AEffect* effect = instance->effect();
    ASSERT_NE(effect, nullptr);
    EXPECT_GT(creation.allocations, 0u) << creation.describe();
    EXPECT_TRUE(madeByTheLibrary(creation)) << creation.describe();

    void* data = nullptr;
    const HeapCalls chunk =
        countHeapCalls([&] { effect->dispatcher(effect, vst2::effGetChunk, 0, 0, &data, 0.0f); });
    EXPECT_GT(chunk.allocations, 0u) << "the first chunk fills the state buffer";
    EXPECT_TRUE(madeByTheLibrary(chunk)) << chunk.describe();

    const HeapCalls closing = countHeapCalls([&] { instance->close(); });
    EXPECT_GT(closing.releases, 0u) << closing.describe();
}

TEST_F(AudioPathHeapTest, AudioPathMakesNoHeapCall) {
    vst2host::Instance instance(library.entry(), &host);
    vst2::AEffect* effect = instance.effect();
    ASSERT_NE(effect, nullptr);
    Session session(effect);

    for (const audiopath::Phase& phase : audiopath::kPhases) {
        SCOPED_TRACE(phase.name);
        if (phase.control != nullptr) {
            phase.control(session);
        }
        const int reportsBefore = host.automateRequests.load();
        const HeapCalls calls = countHeapCalls([&] { phase.audio(session); });
        EXPECT_TRUE(calls.none()) << calls.describe();

        // The phase went where it says it goes.
        const quessa::QuessaTestView quessa = quessaObject(effect);
        if (phase.after != Sleep::Any) {
            EXPECT_EQ(quessa.asleep(), phase.after == Sleep::Asleep);
        }
        if (phase.reportsToHost) {
            EXPECT_GT(host.automateRequests.load(), reportsBefore);
        }
    }
    EXPECT_EQ(host.badAutomateRequests.load(), 0);
}

} // namespace
} // namespace qvx::testing
