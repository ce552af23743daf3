// The VST 3 library's process makes no system call. The probe program runs the audio
// session under strace and marks the start and end of every block's audio part with a write
// to /dev/null; between two markers the trace must show nothing: no futex of a lock, no mmap
// or brk of an allocation, no write of a log, no clock or file access.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace quessa::testing {
namespace {

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

TEST(Vst3ProcessSystemCalls, NoneBetweenTheMarkersOfAnyBlock) {
    const std::string strace = QUESSA_STRACE;
    // ptrace may be forbidden where the tests run (some containers): then there is nothing
    // to observe.
    if (std::system((quoted(strace) + " -o /dev/null true >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << strace << " cannot trace here (ptrace not permitted)";
    }
    const std::string log =
        ::testing::TempDir() + "quessa-vst3-syscalls-" + std::to_string(getpid()) + ".log";
    const std::string command = quoted(strace) + " -f -qq -s 64 -o " + quoted(log) + " " +
                                quoted(QUESSA_SYSCALL_PROBE) + " " + quoted(QUESSA_VST3_LIBRARY);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream in(log);
    std::string line;
    std::string phase;
    std::string calls;
    bool inside = false;
    int blocks = 0;
    while (std::getline(in, line)) {
        const size_t begin = line.find("\"quessa-audio-begin ");
        if (begin != std::string::npos) {
            EXPECT_FALSE(inside) << "two begin markers in a row";
            inside = true;
            phase = line.substr(begin + 20, 2);
            ++blocks;
        } else if (line.find("\"quessa-audio-end ") != std::string::npos) {
            EXPECT_TRUE(inside) << "an end marker without its begin";
            inside = false;
        } else if (inside) {
            calls += "\n  phase " + phase + ": " + line;
        }
    }
    std::remove(log.c_str());
    EXPECT_FALSE(inside);
    EXPECT_GT(blocks, 600) << "the session did not run";
    EXPECT_TRUE(calls.empty()) << "system calls while processing:" << calls;
}

} // namespace
} // namespace quessa::testing
