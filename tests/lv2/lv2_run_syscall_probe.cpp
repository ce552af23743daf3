// Runs the LV2 library of the bundle named by its argument with the inline display's
// queue_draw, as Ardour does, writing a marker to /dev/null right before and right after
// every run: "quessa-audio-begin NN" and "quessa-audio-end NN" (NN the phase). The picture is
// rendered between runs, outside the markers. Traced with strace, nothing may appear between
// two markers. Exits 0 when the session ran to its end.
#include "Lv2Edition.h"
#include "lv2/InlineDisplay.h"
#include "support/SyscallTrace.h"
#include "support/ToneBlock.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace quessa::testing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BUNDLE\n", argv[0]);
        return 2;
    }
    const std::string bundle = argv[1];
    const lv2host::Library library(bundle + "/quessa.so");
    lv2host::InlineDisplayHost display;
    lv2host::Instance lv2(library.descriptor(0), kReleasedPorts, bundle);
    if (!library.error().empty() || !lv2.instantiate(48000.0, display.features())) {
        std::fprintf(stderr, "%s\n",
                     library.error().empty() ? lv2.error().c_str() : library.error().c_str());
        return 1;
    }
    lv2.connectControls();
    const float controls[] = {0.0f, 7000.0f, -50.0f, 12.0f, 0.0f, 0.0f, 55.0f, 1.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 10; ++i) {
        lv2.control(i) = controls[i];
    }
    lv2.activate();
    const int fd = open("/dev/null", O_WRONLY);
    if (fd < 0) {
        return 1;
    }
    struct Phase {
        bool silent;
        int blocks; // of 256 frames
        float threshold;
    };
    // Sound, silence until the picture rests and the plug-in sleeps, a threshold change
    // asleep, sound again.
    const Phase phases[] = {
        {false, 400, -50.0f}, {true, 2500, -50.0f}, {true, 20, -30.0f}, {false, 200, -30.0f}};
    ToneBlock b;
    int index = 0;
    for (const Phase& phase : phases) {
        lv2.control(2) = phase.threshold;
        for (int k = 0; k < phase.blocks; ++k) {
            b.fill(phase.silent);
            if (!syscalls::mark(fd, "begin", index)) {
                return 1;
            }
            lv2.run(b.inputs, b.outputs, ToneBlock::kFrames);
            if (!syscalls::mark(fd, "end", index)) {
                return 1;
            }
            if (lv2host::InlineDisplayHost::render(lv2, 160, 80) == nullptr) {
                return 1;
            }
        }
        ++index;
    }
    close(fd);
    return display.queueDraws() > 0 ? 0 : 1;
}
