// The block frame called directly on the base class: the bounds of the MIDI
// lists, the host link it needs before calling the host, the queue it keeps
// when MIDI can't be sent, and the floating-point mode around prepare and
// reset.
#include "framework/FloatingPointMode.h"
#include "framework/Plugin.h"
#include "support/RecordingHostLink.h"
#include "support/TestDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using qvx::kMaxMidiEvents;
using qvx::MidiMessage;

using Request = qvx::testing::RecordingHostLink::Request;

// Queues `queue` output messages per block (more than the list holds, as a
// careless plug-in might) and records what each call saw.
class FramePlugin : public qvx::Plugin {
public:
    explicit FramePlugin(const qvx::PluginDescription& description) : Plugin(description) {}

    int32_t queue = 0;
    std::vector<bool> queued; // what queueMidiOut answered, per message of the last block
    std::vector<int32_t> midiSeen;
    std::vector<MidiMessage> lastMidi;
    std::vector<qvx::FpControl> prepareMode;
    std::vector<qvx::FpControl> resetMode;
    std::string calls; // 'p'repare, 'r'eset, 'x' process, in order

    void prepare(double, int32_t) override {
        calls += 'p';
        prepareMode.push_back(qvx::readFpControl());
    }
    void reset() override {
        calls += 'r';
        resetMode.push_back(qvx::readFpControl());
    }
    void process(qvx::ProcessBlock& block) override {
        calls += 'x';
        midiSeen.push_back(block.numMidiEvents);
        lastMidi.assign(block.midiEvents, block.midiEvents + block.numMidiEvents);
        queued.clear();
        for (int32_t i = 0; i < queue; ++i) {
            queued.push_back(queueMidiOut(MidiMessage{i, {0x90, 60, 100}, 3}));
        }
    }
};

// Descriptions of a plug-in that sends MIDI and of one that does not.
struct Descriptions {
    Descriptions() {
        sends.info.sendsMidi = true;
        keeps.info.sendsMidi = false;
    }
    qvx::testing::TestDescription sends;
    qvx::testing::TestDescription keeps;
};

class BlockFrame : public ::testing::Test {
protected:
    void run(int32_t frames = 8) { run(plugin, frames); }
    static void run(FramePlugin& p, int32_t frames = 8) {
        std::vector<float> left(static_cast<size_t>(frames)), right(left);
        float* outputs[2] = {left.data(), right.data()};
        p.runBlock(nullptr, outputs, frames);
    }

    Descriptions descriptions;
    FramePlugin plugin{descriptions.sends.get()};
    qvx::testing::RecordingHostLink host;
};

// A state change made before the first block: the block prepares, then
// resets, then processes; the following block only processes.
TEST_F(BlockFrame, PreparesBeforeTheResetAStateChangeAsksFor) {
    plugin.requestReset();
    run();
    run();
    EXPECT_EQ(plugin.calls, "prxx");
}

// Sorted first, stably, then clamped to the last frame: messages beyond the
// block end up there in the order of their offsets, not of their arrival.
TEST_F(BlockFrame, MidiIsSortedStablyThenClampedToTheBlock) {
    struct Case {
        int32_t frames;
        std::vector<int32_t> offsets; // in arrival order
        std::vector<int32_t> wantOffsets;
        std::vector<int32_t> wantArrival; // arrival positions in delivered order
    };
    const Case cases[] = {
        {512, {10, 3, 3, 700}, {3, 3, 10, 511}, {1, 2, 0, 3}},
        {512, {600, 511}, {511, 511}, {1, 0}},
        {512, {900, 700, 511, 3}, {3, 511, 511, 511}, {3, 2, 1, 0}},
        {4, {5, 5, 5}, {3, 3, 3}, {0, 1, 2}},
        {1, {2, 1, 0}, {0, 0, 0}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            ASSERT_TRUE(plugin.queueMidiIn(
                MidiMessage{c.offsets[i], {0x90, static_cast<uint8_t>(i), 1}, 3}));
        }
        run(c.frames);
        std::vector<int32_t> offsets, arrival;
        for (const MidiMessage& m : plugin.lastMidi) {
            offsets.push_back(m.offset);
            arrival.push_back(m.data[1]);
        }
        EXPECT_EQ(offsets, c.wantOffsets) << c.frames;
        EXPECT_EQ(arrival, c.wantArrival) << c.frames;
    }
}

// The lists hold kMaxMidiEvents messages each: more are refused on the way in and on the way
// out, and the block hands over no more than the lists hold.
TEST_F(BlockFrame, MidiBeyondTheListsIsRefused) {
    plugin.linkHost(&host);
    int32_t accepted = 0;
    for (int32_t i = 0; i < kMaxMidiEvents + 500; ++i) {
        accepted += plugin.queueMidiIn(MidiMessage{0, {0x90, 60, 1}, 3}) ? 1 : 0;
    }
    EXPECT_EQ(accepted, kMaxMidiEvents);
    plugin.queue = kMaxMidiEvents + 7;
    run();
    EXPECT_EQ(plugin.midiSeen, (std::vector<int32_t>{kMaxMidiEvents}));
    EXPECT_EQ(std::count(plugin.queued.begin(), plugin.queued.end(), true), kMaxMidiEvents);
    EXPECT_EQ(host.midiCounts, (std::vector<int32_t>{kMaxMidiEvents}));
    plugin.queue = 0;
    run(); // the input list was emptied by the block, the output list by the hand-over
    EXPECT_EQ(plugin.midiSeen, (std::vector<int32_t>{kMaxMidiEvents, 0}));
    EXPECT_EQ(host.midiCounts, (std::vector<int32_t>{kMaxMidiEvents}));
}

TEST_F(BlockFrame, CallsTheHostOnlyWhenLinked) {
    plugin.queue = 2;
    run();
    EXPECT_TRUE(host.requests.empty());

    plugin.linkHost(&host);
    run();
    EXPECT_EQ(host.requests, (std::vector<Request>{Request::Transport, Request::Midi}));
    EXPECT_EQ(host.midiCounts, (std::vector<int32_t>{2}));
}

// Unsent messages stay queued after the block; the next block empties the
// queue before process() so nothing is sent twice.
TEST_F(BlockFrame, MidiOutputThatCantBeSentWaitsUntilTheNextBlockDropsIt) {
    FramePlugin keeper(descriptions.keeps.get());
    keeper.linkHost(&host);
    keeper.queue = kMaxMidiEvents;
    run(keeper);
    // The list is full after the block: nothing was sent.
    EXPECT_EQ(std::count(keeper.queued.begin(), keeper.queued.end(), true), kMaxMidiEvents);
    keeper.queue = kMaxMidiEvents;
    run(keeper);
    // The next block emptied it before process, so the plug-in could queue a full list again.
    EXPECT_EQ(std::count(keeper.queued.begin(), keeper.queued.end(), true), kMaxMidiEvents);
    EXPECT_EQ(host.requests, (std::vector<Request>{Request::Transport, Request::Transport}));
}

TEST_F(BlockFrame, FlushToZeroAlsoCoversPrepareAndReset) {
    ASSERT_NE(qvx::kFlushToZeroBits, 0u) << "no floating-point control register known here";
    const qvx::FpControl original = qvx::readFpControl();
    qvx::writeFpControl(original & ~qvx::kFlushToZeroBits);
    plugin.requestReset();
    run();
    const qvx::FpControl after = qvx::readFpControl();
    qvx::writeFpControl(original);

    ASSERT_EQ(plugin.prepareMode.size(), 1u);
    ASSERT_EQ(plugin.resetMode.size(), 1u);
    EXPECT_EQ(plugin.prepareMode[0] & qvx::kFlushToZeroBits, qvx::kFlushToZeroBits);
    EXPECT_EQ(plugin.resetMode[0] & qvx::kFlushToZeroBits, qvx::kFlushToZeroBits);
    EXPECT_EQ(after & qvx::kFlushToZeroBits, 0u);
}

} // namespace
