// The LV2 library's run makes no system call, with the inline display's queue_draw given and
// the picture rendered between runs. The probe program runs the session under strace and
// marks the start and end of every run with a write to /dev/null; between two markers the
// trace must show nothing: no futex of a lock, no mmap or brk of an allocation, no write of a
// log, no clock or file access.
#include "support/SyscallTrace.h"

#include <gtest/gtest.h>

#include <string>

namespace quessa::testing {
namespace {

TEST(Lv2RunSystemCalls, NoneBetweenTheMarkersOfAnyRunWithTheInlineDisplay) {
    const syscalls::Traced traced = syscalls::traceProbe(
        QUESSA_STRACE, QUESSA_SYSCALL_PROBE, QUESSA_LV2_BUNDLE, ::testing::TempDir(), "lv2");
    if (!traced.possible) {
        GTEST_SKIP() << QUESSA_STRACE << " cannot trace here (ptrace not permitted)";
    }
    ASSERT_TRUE(traced.ran) << traced.command;
    const syscalls::Trace& trace = traced.trace;
    EXPECT_TRUE(trace.balanced) << "a begin marker without its end, or an end without its begin";
    EXPECT_EQ(trace.between.size(), 3120u) << "the session did not run through";
    const std::string calls = syscalls::callsInside(trace);
    EXPECT_TRUE(calls.empty()) << "system calls while running:" << calls;
}

} // namespace
} // namespace quessa::testing
