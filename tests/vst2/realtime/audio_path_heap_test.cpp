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
    // The plug-in object, the effect record and the host connection, nothing else: the
    // object's value cells, state chunk and MIDI lists are fixed storage inside it.
    EXPECT_EQ(creation.allocations, 3u) << creation.describe();
    EXPECT_TRUE(madeByTheLibrary(creation)) << creation.describe();

    // The chunk, the texts and the programs use that storage and the host's buffers.
    void* data = nullptr;
    char text[64] = {};
    const HeapCalls control = countHeapCalls([&] {
        effect->dispatcher(effect, vst2::effGetChunk, 0, 0, &data, 0.0f);
        effect->dispatcher(effect, vst2::effSetProgram, 0, 1, nullptr, 0.0f);
        for (int32_t i = 0; i < effect->numParams; ++i) {
            effect->dispatcher(effect, vst2::effGetParamDisplay, i, 0, text, 0.0f);
            effect->dispatcher(effect, vst2::effGetParamLabel, i, 0, text, 0.0f);
            effect->dispatcher(effect, vst2::effGetParamName, i, 0, text, 0.0f);
        }
        effect->dispatcher(effect, vst2::effString2Parameter, 1, 0, const_cast<char*>("7000"),
                           0.0f);
        effect->dispatcher(effect, vst2::effGetProgramNameIndexed, 3, 0, text, 0.0f);
        const intptr_t size = effect->dispatcher(effect, vst2::effGetChunk, 0, 0, &data, 0.0f);
        effect->dispatcher(effect, vst2::effSetChunk, 0, size, data, 0.0f);
    });
    EXPECT_EQ(control.allocations, 0u) << control.describe();

    const HeapCalls closing = countHeapCalls([&] { instance->close(); });
    EXPECT_EQ(closing.releases, 3u) << closing.describe();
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
