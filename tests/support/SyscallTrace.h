// How the system-call tests watch an audio path: a probe program marks the start and the end
// of every audio part with a write to /dev/null ("quessa-audio-begin NN", "quessa-audio-end
// NN", NN the part's label) and runs under strace; the test then reads which calls the trace
// shows between each pair of markers. The probe side writes the markers (mark), the test side
// runs the probe (traceCommand) and reads the trace (readTrace).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace quessa::testing::syscalls {

// Writes the marker "quessa-audio-<what> NN" to fd; false where the write failed.
inline bool mark(int fd, const char* what, int label) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "quessa-audio-%s %02d", what, label);
    return write(fd, text, static_cast<size_t>(length)) == length;
}

inline std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// The command that checks strace may trace here (ptrace may be forbidden where the tests run,
// in some containers; then there is nothing to observe).
inline std::string canTraceCommand(const std::string& strace) {
    return quoted(strace) + " -o /dev/null true >/dev/null 2>&1";
}

// The command that runs `probe library` under strace, following its threads, into log.
inline std::string traceCommand(const std::string& strace, const std::string& probe,
                                const std::string& library, const std::string& log) {
    return quoted(strace) + " -f -qq -s 64 -o " + quoted(log) + " " + quoted(probe) + " " +
           quoted(library);
}

struct Trace {
    std::vector<std::string> labels;               // per marked part: its label NN
    std::vector<std::vector<std::string>> between; // per marked part: the lines between its markers
    bool balanced = true;                          // every begin has its end, in order
};

inline Trace readTrace(const std::string& path) {
    Trace trace;
    std::ifstream in(path);
    std::string line;
    bool inside = false;
    const std::string begin = "\"quessa-audio-begin ";
    while (std::getline(in, line)) {
        const size_t at = line.find(begin);
        if (at != std::string::npos) {
            trace.balanced = trace.balanced && !inside;
            inside = true;
            trace.labels.push_back(line.substr(at + begin.size(), 2));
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

// What tracing a probe gave: whether strace may trace here at all, the command, whether the
// probe ran to its end (exit status 0), and the trace.
struct Traced {
    bool possible = false;
    std::string command;
    bool ran = false;
    Trace trace;
};

// Runs `probe library` under strace with its log in `folder` (named after `name` and this
// process), reads the log and removes it.
inline Traced traceProbe(const std::string& strace, const std::string& probe,
                         const std::string& library, const std::string& folder,
                         const std::string& name) {
    Traced traced;
    traced.possible = std::system(canTraceCommand(strace).c_str()) == 0;
    if (!traced.possible) {
        return traced;
    }
    const std::string log =
        folder + "quessa-" + name + "-syscalls-" + std::to_string(getpid()) + ".log";
    traced.command = traceCommand(strace, probe, library, log);
    traced.ran = std::system(traced.command.c_str()) == 0;
    traced.trace = readTrace(log);
    std::remove(log.c_str());
    return traced;
}

// Every call the trace shows inside a marked part, one line each ("  phase NN: call"); empty
// when there is none.
inline std::string callsInside(const Trace& trace) {
    std::string calls;
    for (size_t i = 0; i < trace.between.size(); ++i) {
        for (const std::string& line : trace.between[i]) {
            calls += "\n  phase " + trace.labels[i] + ": " + line;
        }
    }
    return calls;
}

} // namespace quessa::testing::syscalls
