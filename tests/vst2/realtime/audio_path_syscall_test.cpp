// The real library's audio path makes no system call. The probe program runs the
// audio path session under strace and marks the start and end of every phase's
// audio part with a write to /dev/null; between the two markers of a phase the
// trace must show nothing: no futex of a lock, no mmap or brk of an allocation,
// no write of a log, no clock or file access.
#include "AudioPathSession.h"
#include "support/SyscallTrace.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace qvx::testing {
namespace {

namespace syscalls = quessa::testing::syscalls;

TEST(AudioPathSystemCalls, NoneBetweenTheMarkersOfAnyPhase) {
    const syscalls::Traced traced = syscalls::traceProbe(
        QUESSA_STRACE, QUESSA_SYSCALL_PROBE, QUESSA_LIBRARY_PATH, ::testing::TempDir(), "audio");
    if (!traced.possible) {
        GTEST_SKIP() << QUESSA_STRACE << " cannot trace here (ptrace not permitted)";
    }
    ASSERT_TRUE(traced.ran) << traced.command;
    const syscalls::Trace& trace = traced.trace;
    ASSERT_TRUE(trace.balanced);
    ASSERT_EQ(trace.between.size(), std::size(audiopath::kPhases));
    for (size_t i = 0; i < trace.between.size(); ++i) {
        std::string calls;
        for (const std::string& line : trace.between[i]) {
            calls += "\n  " + line;
        }
        EXPECT_TRUE(trace.between[i].empty()) << audiopath::kPhases[i].name << ":" << calls;
    }
}

} // namespace
} // namespace qvx::testing
