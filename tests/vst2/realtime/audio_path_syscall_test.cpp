// The real library's audio path makes no system call. The probe program runs the
// audio path session under strace and marks the start and end of every phase's
// audio part with a write to /dev/null; between the two markers of a phase the
// trace must show nothing: no futex of a lock, no mmap or brk of an allocation,
// no write of a log, no clock or file access.
#include "AudioPathSession.h"
#include "support/SyscallTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unistd.h>

namespace qvx::testing {
namespace {

namespace syscalls = quessa::testing::syscalls;

TEST(AudioPathSystemCalls, NoneBetweenTheMarkersOfAnyPhase) {
    const std::string strace = QUESSA_STRACE;
    if (std::system(syscalls::canTraceCommand(strace).c_str()) != 0) {
        GTEST_SKIP() << strace << " cannot trace here (ptrace not permitted)";
    }
    const std::string log =
        ::testing::TempDir() + "quessa-audio-syscalls-" + std::to_string(getpid()) + ".log";
    const std::string command =
        syscalls::traceCommand(strace, QUESSA_SYSCALL_PROBE, QUESSA_LIBRARY_PATH, log);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const syscalls::Trace trace = syscalls::readTrace(log);
    std::remove(log.c_str());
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
