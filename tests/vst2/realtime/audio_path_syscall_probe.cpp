// Runs the audio path session on the library named by its argument, writing a
// marker to /dev/null right before and right after the audio part of every
// phase: "quessa-audio-begin NN" and "quessa-audio-end NN". Traced with strace,
// nothing may appear between the two markers of a phase. Exits 0 when the
// session ran to its end.
#include "AudioPathSession.h"
#include "CountingHost.h"
#include "support/SyscallTrace.h"
#include "vst2/Instance.h"
#include "vst2/Library.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace qvx::testing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    vst2host::Library library(argv[1]);
    if (library.entry() == nullptr) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return 1;
    }
    CountingHost host(audiopath::transport, audiopath::kParameterCount);
    vst2host::Instance instance(library.entry(), &host);
    vst2::AEffect* effect = instance.effect();
    if (effect == nullptr) {
        std::fprintf(stderr, "VSTPluginMain made no effect\n");
        return 1;
    }
    const int marker = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (marker < 0) {
        std::perror("/dev/null");
        return 1;
    }
    audiopath::Session session(effect);
    int phase = 0;
    for (const audiopath::Phase& p : audiopath::kPhases) {
        if (p.control != nullptr) {
            p.control(session);
        }
        if (!quessa::testing::syscalls::mark(marker, "begin", phase)) {
            return 1;
        }
        p.audio(session);
        if (!quessa::testing::syscalls::mark(marker, "end", phase)) {
            return 1;
        }
        ++phase;
    }
    instance.close();
    close(marker);
    return 0;
}
