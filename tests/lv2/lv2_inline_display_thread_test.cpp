// The inline display across threads, as Ardour uses it: render on one thread (its GUI's)
// while run goes on on another (its audio thread), the plug-in asking for redraws from run.
// Under ThreadSanitizer (the tsan stage of scripts/test-sanitizers.sh) every unsynchronised
// access between the two is reported; in any build each picture must be whole and of the
// size asked for.
#include "Lv2Edition.h"
#include "lv2/InlineDisplay.h"
#include "support/ToneBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace quessa::testing {
namespace {

TEST(Lv2InlineDisplayThreads, RenderWhileRunOnAnotherThread) {
    lv2host::InlineDisplayHost display;
    Lv2Edition edition(48000.0, display.features());
    ASSERT_EQ("", edition.error());
    lv2host::Instance& lv2 = edition.instance;
    const float controls[] = {0.0f, 7000.0f, -40.0f, 12.0f, 0.0f, 0.0f, 55.0f, 1.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 10; ++i) {
        lv2.control(i) = controls[i];
    }
    lv2.activate();

    // The audio thread: tone and silence in turns, long enough for the history to wrap.
    std::atomic<bool> done{false};
    std::thread audio([&] {
        ToneBlock b;
        for (int k = 0; k < 6000; ++k) {
            b.fill((k / 300) % 3 == 2);
            lv2.run(b.inputs, b.outputs, ToneBlock::kFrames);
        }
        done.store(true, std::memory_order_release);
    });

    // The GUI thread (this one): renders at changing strip widths until the audio ends.
    uint64_t pictures = 0, wrong = 0;
    uint32_t width = 80;
    while (!done.load(std::memory_order_acquire) || pictures == 0) {
        const lv2host::InlineDisplaySurface* s = lv2host::InlineDisplayHost::render(lv2, width, 90);
        if (s == nullptr || s->data == nullptr || s->width != static_cast<int>(width) ||
            s->height < 8 || s->height > 90 || s->stride < 4 * s->width) {
            ++wrong;
        } else {
            // Every pixel opaque: a picture drawn whole.
            for (int y = 0; y < s->height; ++y) {
                for (int x = 0; x < s->width; ++x) {
                    uint32_t word = 0;
                    std::memcpy(&word, s->data + y * s->stride + 4 * x, sizeof word);
                    wrong += (word >> 24) != 0xFFu ? 1 : 0;
                }
            }
        }
        ++pictures;
        width = width >= 250 ? 80 : width + 17;
    }
    audio.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(pictures, 1u);
    EXPECT_GT(display.queueDraws(), 0u);
}

} // namespace
} // namespace quessa::testing
