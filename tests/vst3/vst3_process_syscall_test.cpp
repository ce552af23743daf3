// The VST 3 library's process makes no system call. The probe program runs the audio
// session under strace and marks the start and end of every block's audio part with a write
// to /dev/null; between two markers the trace must show nothing: no futex of a lock, no mmap
// or brk of an allocation, no write of a log, no clock or file access.
#include "support/SyscallTrace.h"

#include <gtest/gtest.h>

#include <string>

namespace quessa::testing {
namespace {

TEST(Vst3ProcessSystemCalls, NoneBetweenTheMarkersOfAnyBlock) {
    const syscalls::Traced traced = syscalls::traceProbe(
        QUESSA_STRACE, QUESSA_SYSCALL_PROBE, QUESSA_VST3_LIBRARY, ::testing::TempDir(), "vst3");
    if (!traced.possible) {
        GTEST_SKIP() << QUESSA_STRACE << " cannot trace here (ptrace not permitted)";
    }
    ASSERT_TRUE(traced.ran) << traced.command;
    const syscalls::Trace& trace = traced.trace;
    EXPECT_TRUE(trace.balanced) << "a begin marker without its end, or an end without its begin";
    EXPECT_GT(trace.between.size(), 600u) << "the session did not run";
    const std::string calls = syscalls::callsInside(trace);
    EXPECT_TRUE(calls.empty()) << "system calls while processing:" << calls;
}

} // namespace
} // namespace quessa::testing
