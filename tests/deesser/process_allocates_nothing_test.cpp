// The audio path allocates nothing: processing, meter reports, falling asleep, skipping,
// waking and the parameter report after a reset all run with the heap forbidden.
#include "QuessaHarness.h"
#include "QuessaTestView.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> heapForbidden{false};
std::atomic<bool> heapUsed{false};

void* allocate(std::size_t size) {
    if (heapForbidden.load()) {
        heapUsed.store(true);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace quessa::test {
namespace {

// Runs `in` in blocks of `size` frames into `out`, which is at least as long; allocates nothing.
void run(TestedQuessa& q, const Stereo& in, Stereo& out, int32_t size) {
    const int32_t frames = static_cast<int32_t>(in.frames());
    for (int32_t pos = 0; pos < frames; pos += size) {
        const int32_t n = std::min(size, frames - pos);
        processBlock(q, &in.left[static_cast<size_t>(pos)], &in.right[static_cast<size_t>(pos)],
                     &out.left[static_cast<size_t>(pos)], &out.right[static_cast<size_t>(pos)], n);
    }
}

TEST(QuessaRealTime, ProcessAllocatesNothing) {
    auto plugin = std::make_unique<TestedQuessa>();
    qvx::testing::QuietHostLink host;
    plugin->linkHost(&host);
    plugin->setParameterNormalized(kRelease, 0.0f); // 10 ms: a short hangover at 8000 Hz
    plugin->prepare(8000.0, 256);
    const Stereo sound = sibilant(2000, 8000.0, 3000.0, 0.8f);
    const Stereo silence(12000);
    Stereo out(12000);

    heapForbidden.store(true);
    run(*plugin, sound, out, 37);
    run(*plugin, silence, out, 256); // falls asleep and skips
    const bool slept =
        QuessaTestView(*plugin).asleep() && QuessaTestView(*plugin).skippedSamples() > 0;
    plugin->setParameterNormalized(kThreshold, 0.2f);
    run(*plugin, silence, out, 100); // wakes for a parameter
    run(*plugin, sound, out, 300);   // wakes for sound
    plugin->reset();
    run(*plugin, sound, out, 4096); // the reports after a reset
    heapForbidden.store(false);

    EXPECT_TRUE(slept);
    EXPECT_FALSE(heapUsed.load());
}

} // namespace
} // namespace quessa::test
