// The real library's audio path makes no system call. The probe program runs the
// audio path session under strace and marks the start and end of every phase's
// audio part with a write to /dev/null; between the two markers of a phase the
// trace must show nothing: no futex of a lock, no mmap or brk of an allocation,
// no write of a log, no clock or file access.
#include "AudioPathSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace qvx::testing {
namespace {

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

struct Trace {
    int phases = 0;                                // begin markers seen
    std::vector<std::vector<std::string>> between; // per phase: trace lines between its markers
    bool balanced = true;                          // every begin has its end, in order
};

Trace readTrace(const std::string& path) {
    Trace trace;
    std::ifstream in(path);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.find("\"quessa-audio-begin ") != std::string::npos) {
            trace.balanced = trace.balanced && !inside;
            inside = true;
            ++trace.phases;
            trace.between.emplace_back();
        } else if (line.find("\"quessa-audio-end ") != std::string::npos) {
            trace.balanced = trace.balanced && inside;
            inside = false;
        } else if (inside) {
            trace.between.back().push_back(line);
        }
    }
    trace.balanced = trace.balanced && !inside;
    return trace;
}

TEST(AudioPathSystemCalls, NoneBetweenTheMarkersOfAnyPhase) {
    const std::string strace = QUESSA_STRACE;
    // ptrace may be forbidden where the tests run (some containers): then there is
    // nothing to observe.
    if (std::system((quoted(strace) + " -o /dev/null true >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << strace << " cannot trace here (ptrace not permitted)";
    }
    const std::string log =
        ::testing::TempDir() + "quessa-audio-syscalls-" + std::to_string(getpid()) + ".log";
    const std::string command = quoted(strace) + " -f -qq -s 64 -o " + quoted(log) + " " +
                                quoted(QUESSA_SYSCALL_PROBE) + " " + quoted(QUESSA_LIBRARY_PATH);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const Trace trace = readTrace(log);
    std::remove(log.c_str());
    ASSERT_TRUE(trace.balanced);
    ASSERT_EQ(trace.phases, static_cast<int>(std::size(audiopath::kPhases)));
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
