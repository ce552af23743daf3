// Runs the VST 3 audio session on the library named by its argument, writing a marker to
// /dev/null right before and right after the audio part of every block: "quessa-audio-begin
// NN" and "quessa-audio-end NN" (NN the phase). Traced with strace, nothing may appear
// between the two markers. Exits 0 when the session ran to its end.
#include "Vst3AudioSession.h"
#include "support/SyscallTrace.h"
#include "vst3/Instance.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace quessa::testing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    vst3host::Instance vst3(argv[1]);
    if (!vst3.ok()) {
        std::fprintf(stderr, "%s\n", vst3.error.c_str());
        return 1;
    }
    if (vst3.setup(48000.0, vst3session::kBlock) != V3_OK) {
        return 1;
    }
    vst3.switchOn();
    const int fd = open("/dev/null", O_WRONLY);
    if (fd < 0) {
        return 1;
    }
    vst3session::Session session(vst3);
    int index = 0;
    for (const vst3session::Phase& phase : vst3session::kPhases) {
        for (int b = 0; b < phase.blocks; ++b) {
            session.prepare(phase, b);
            if (!quessa::testing::syscalls::mark(fd, "begin", index)) {
                return 1;
            }
            const v3_result rc = session.run();
            if (!quessa::testing::syscalls::mark(fd, "end", index) || rc != V3_OK) {
                return 1;
            }
        }
        ++index;
    }
    close(fd);
    return 0;
}
