// The audio callback and the block frame around process(): lazy preparation,
// reset after a state change, buffers, MIDI order and output, transport and
// the floating-point mode.
#include "HostFixture.h"

#include "framework/FloatingPointMode.h"

#include <cstdint>
#include <vector>

namespace qvx::testing {
namespace {

// A block of 0 or -64 frames, or one without an output array, must end before the lazy
// preparation: no prepare, reset, process or even a time query. The outputs start at 7, so
// clearing them would show as well.
TEST_F(TestPluginFixture, BlocksWithoutFramesOrOutputsAreIgnored) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    AudioBuffers in(2, 8, 1.0f);
    AudioBuffers out(2, 8, 7.0f);
    host.process(effect, in.channels(), out.channels(), 0);
    host.process(effect, in.channels(), out.channels(), -64);
    host.process(effect, in.channels(), nullptr, 8);
    EXPECT_TRUE(host.prepares.empty());
    EXPECT_EQ(host.resets, 0);
    EXPECT_TRUE(host.processes.empty());
    EXPECT_TRUE(host.requestsOf(vst2::audioMasterGetTime).empty());
    for (const auto& channel : out.data) {
        for (float sample : channel) {
            EXPECT_EQ(sample, 7.0f);
        }
    }
}

// Nothing has set a rate or block size, so the preparation uses 44100 and 128 even though the
// block brings 256 frames. process() still receives all 256 in a single call, and a later block of
// 64 causes no new preparation.
TEST_F(TestPluginFixture, FirstBlockPreparesWithTheDefaultsThenRaisesTheBlockSize) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    AudioBuffers in(2, 256);
    AudioBuffers out(2, 256);
    host.process(effect, in.channels(), out.channels(), 256);
    ASSERT_EQ(host.prepares.size(), 1u);
    EXPECT_EQ(host.prepares[0].sampleRate, 44100.0);
    EXPECT_EQ(host.prepares[0].maxBlockSize, 128);
    ASSERT_EQ(host.processes.size(), 1u);
    const ProcessBlock& block = host.processes[0].block;
    EXPECT_EQ(block.numSamples, 256);
    EXPECT_EQ(block.numInputs, 2);
    EXPECT_EQ(block.numOutputs, 2);
    EXPECT_EQ(block.sampleRate, 44100.0);
    // Pointer equality shows that the host's own channel arrays are handed on, not copies of them.
    EXPECT_EQ(block.inputs, in.channels());
    EXPECT_EQ(block.outputs, out.channels());

    host.process(effect, in.channels(), out.channels(), 64);
    EXPECT_EQ(host.prepares.size(), 1u);
    EXPECT_EQ(host.processes.size(), 2u);

    // The raised size is what the next preparation receives.
    host.dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, 96000.0f);
    // The new rate takes effect with this block. Its 64 frames do not lower the maximum, which
    // stays at the 256 reached by the first block.
    host.process(effect, in.channels(), out.channels(), 64);
    ASSERT_EQ(host.prepares.size(), 2u);
    EXPECT_EQ(host.prepares[1].sampleRate, 96000.0);
    EXPECT_EQ(host.prepares[1].maxBlockSize, 256);
    EXPECT_EQ(host.processes.back().block.sampleRate, 96000.0);
}

// A block size of 0 or -32 gives no usable maximum, so the preparation falls back on the 100
// frames of the block itself. Clearing the records in each round shows that the second setting
// leads to a preparation of its own.
TEST_F(TestPluginFixture, HostBlockSizeZeroPreparesWithTheFrameCount) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    for (intptr_t blockSize : {intptr_t{0}, intptr_t{-32}}) {
        host.clearRecords();
        host.dispatch(effect, vst2::effSetBlockSize, 0, blockSize);
        AudioBuffers in(2, 100);
        AudioBuffers out(2, 100);
        host.process(effect, in.channels(), out.channels(), 100);
        ASSERT_EQ(host.prepares.size(), 1u);
        EXPECT_EQ(host.prepares[0].maxBlockSize, 100) << blockSize;
    }
}

// The probes of prepare, reset and process, in order.
std::vector<int32_t> probeOrder(const TestHost& host) {
    std::vector<int32_t> order;
    for (int32_t opcode : host.eventOrder) {
        // eventOrder also holds ordinary requests such as the time query. Leaving them out lets a
        // test compare the exact order of these three probes.
        if (opcode == kProbePrepare || opcode == kProbeReset || opcode == kProbeProcess) {
            order.push_back(opcode);
        }
    }
    return order;
}

TEST_F(TestSynthFixture, ProgramSwitchBetweenBlocksResetsExactlyOnce) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    AudioBuffers out(2, 32);
    // This block gets the first preparation out of the way, so what is recorded after
    // clearRecords() stems from the program switch.
    host.process(effect, nullptr, out.channels(), 32);
    host.clearRecords();

    host.dispatch(effect, vst2::effSetProgram, 0, 1);
    EXPECT_EQ(host.resets, 0); // taken over by the audio thread, not here
    host.process(effect, nullptr, out.channels(), 32);
    // A second block is needed to prove "once": a reset request that was not used up would put
    // another reset between the two process probes.
    host.process(effect, nullptr, out.channels(), 32);
    EXPECT_EQ(probeOrder(host), (std::vector<int32_t>{kProbeReset, kProbeProcess, kProbeProcess}));
}

TEST_F(TestPluginFixture, ChunkLoadBetweenBlocksResetsExactlyOnce) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    AudioBuffers in(2, 32);
    AudioBuffers out(2, 32);
    host.process(effect, in.channels(), out.channels(), 32);
    void* data = nullptr;
    const intptr_t size = host.dispatch(effect, vst2::effGetChunk, 0, 0, &data);
    // The chunk's memory belongs to the plug-in, so the bytes are copied before further calls. The
    // copy can also be altered below without touching the plug-in's data.
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    host.clearRecords();

    ASSERT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, size, chunk.data()), 1);
    host.process(effect, in.channels(), out.channels(), 32);
    host.process(effect, in.channels(), out.channels(), 32);
    EXPECT_EQ(probeOrder(host), (std::vector<int32_t>{kProbeReset, kProbeProcess, kProbeProcess}));

    // A rejected chunk asks for no reset.
    host.clearRecords();
    // Changing the first byte is enough to have the chunk refused, which the answer 0 confirms.
    chunk[0] = 'X';
    ASSERT_EQ(host.dispatch(effect, vst2::effSetChunk, 0, size, chunk.data()), 0);
    host.process(effect, in.channels(), out.channels(), 32);
    EXPECT_EQ(probeOrder(host), (std::vector<int32_t>{kProbeProcess}));
}

TEST_F(TestPluginFixture, InPlaceOutputsKeepTheirInputAndSeparateOnesStartAtZero) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // The parameter takes a normalized value: 1.0 on the range 0..2 is a gain of 2, so input 0.25
    // must come out as 0.5.
    effect->setParameter(effect, kGain, 1.0f); // gain 2
    // Channel 0 in place, channel 1 separate and pre-filled with garbage.
    AudioBuffers in(2, 16, 0.25f);
    AudioBuffers separate(1, 16, 9.0f);
    float* outputs[2] = {in.pointers[0], separate.pointers[0]};
    host.process(effect, in.channels(), outputs, 16);
    ASSERT_EQ(host.processes.size(), 1u);
    const auto& atStart = host.processes[0].outputsAtStart;
    ASSERT_EQ(atStart.size(), 2u);
    // At the start of process() the shared channel must still hold its input of 0.25, while the 9s
    // of the separate channel must already be zero. Clearing both would silence channel 0.
    EXPECT_EQ(atStart[0], std::vector<float>(16, 0.25f));
    EXPECT_EQ(atStart[1], std::vector<float>(16, 0.0f));
    EXPECT_EQ(in.data[0], std::vector<float>(16, 0.5f));
    EXPECT_EQ(separate.data[0], std::vector<float>(16, 0.5f));
}

// An output has to be compared with all the inputs, not just the one of its own index. Here output
// 0 differs from input 0, and clearing it for that reason would wipe input 1.
TEST_F(TestPluginFixture, OutputsSharedWithAnyInputKeepTheirInput) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // Crossed channels: output 0 is input 1, output 1 is input 0.
    AudioBuffers in(2, 8);
    std::fill(in.data[0].begin(), in.data[0].end(), 1.0f);
    std::fill(in.data[1].begin(), in.data[1].end(), 2.0f);
    float* outputs[2] = {in.pointers[1], in.pointers[0]};
    host.process(effect, in.channels(), outputs, 8);
    ASSERT_EQ(host.processes.size(), 1u);
    // Only the contents at the start are checked. The test plug-in works channel by channel: with
    // gain 1 it first writes input 0 over input 1, then reads that back, so both channels end up
    // at 1.
    EXPECT_EQ(host.processes[0].outputsAtStart[0], std::vector<float>(8, 2.0f));
    EXPECT_EQ(host.processes[0].outputsAtStart[1], std::vector<float>(8, 1.0f));
}

// The test plug-in skips a channel that has no input, so the zeros that replace the 5s must come
// from the clearing before process(). The null output comes first to show that the channel after
// it is still handled.
TEST_F(TestPluginFixture, NullInputArrayAndNullOutputChannelsAreTolerated) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    AudioBuffers out(1, 8, 5.0f);
    float* outputs[2] = {nullptr, out.pointers[0]};
    host.process(effect, nullptr, outputs, 8);
    ASSERT_EQ(host.processes.size(), 1u);
    EXPECT_EQ(out.data[0], std::vector<float>(8, 0.0f));
}

// Arrival offsets 10, 3, 3, 700 in a block of 512 must become 3, 3, 10, 511: sorted, with 700
// pulled back to the last frame. The two events at 3 differ only in their note, which reveals
// whether the sort is stable.
TEST_F(TestPluginFixture, MidiReachesProcessSortedAndClampedAndIsEchoedToTheHost) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    vst2::VstMidiEvent events[4] = {};
    const int32_t offsets[4] = {10, 3, 3, 700};
    const uint8_t notes[4] = {60, 61, 62, 63};
    vst2::VstEventList<4> list{};
    list.numEvents = 4;
    for (int i = 0; i < 4; ++i) {
        events[i].type = vst2::kVstMidiType;
        events[i].byteSize = sizeof(vst2::VstMidiEvent);
        events[i].deltaFrames = offsets[i];
        events[i].midiData[0] = static_cast<char>(0x90);
        events[i].midiData[1] = static_cast<char>(notes[i]);
        events[i].midiData[2] = 100;
        events[i].detune = 5; // not carried through
        // The list holds only pointers, so the events array has to stay alive while
        // effProcessEvents is dispatched.
        list.events[i] = reinterpret_cast<vst2::VstEvent*>(&events[i]);
    }
    host.dispatch(effect, vst2::effProcessEvents, 0, 0, &list);
    AudioBuffers in(2, 512);
    AudioBuffers out(2, 512);
    host.process(effect, in.channels(), out.channels(), 512);

    const int32_t wantOffsets[4] = {3, 3, 10, 511};
    const uint8_t wantNotes[4] = {61, 62, 60, 63}; // equal offsets keep arrival order
    ASSERT_EQ(host.processes.size(), 1u);
    const std::vector<MidiMessage>& midi = host.processes[0].midi;
    ASSERT_EQ(midi.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(midi[i].offset, wantOffsets[i]) << i;
        EXPECT_EQ(midi[i].data[1], wantNotes[i]) << i;
    }

    // The four echoed events must reach the host in one send, not in one send each.
    ASSERT_EQ(host.midiOutput.size(), 1u);
    const auto sent = host.requestsOf(vst2::audioMasterProcessEvents);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].effect, effect);
    EXPECT_EQ(sent[0].index, 0);
    EXPECT_EQ(sent[0].value, 0);
    const std::vector<vst2::VstMidiEvent>& output = host.midiOutput[0];
    ASSERT_EQ(output.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Value initialization leaves the fields not set below at zero. As the comparison covers
        // the whole record, a detune of 5 carried through from the input would fail it.
        vst2::VstMidiEvent expected{};
        expected.type = vst2::kVstMidiType;
        expected.byteSize = 32;
        expected.deltaFrames = wantOffsets[i];
        expected.midiData[0] = static_cast<char>(0x90);
        expected.midiData[1] = static_cast<char>(wantNotes[i]);
        expected.midiData[2] = 100;
        EXPECT_EQ(std::memcmp(&output[i], &expected, sizeof(expected)), 0) << i;
    }

    // The input list is spent: the next block sees no MIDI and sends none.
    host.process(effect, in.channels(), out.channels(), 512);
    ASSERT_EQ(host.processes.size(), 2u);
    EXPECT_TRUE(host.processes[1].midi.empty());
    EXPECT_EQ(host.midiOutput.size(), 1u);
}

// ---- Transport -------------------------------------------------------------------------

struct TransportCase {
    // The name of the case comes first, then the host's side: whether it answers and with which
    // flags. The remaining fields are what the block must carry.
    const char* what;
    bool answer;
    int32_t flags;
    bool hasTimeInfo, isPlaying, isRecording, isCycleActive, tempoValid, ppqPosValid;
    double tempo, ppqPos, barStartPos, cycleStartPos, cycleEndPos, samplePos;
    int32_t numerator, denominator;
};

// GoogleTest prints a parameter through this operator, so a failure names its case instead of
// dumping bytes.
std::ostream& operator<<(std::ostream& out, const TransportCase& c) {
    return out << c.what;
}

// The case without an answer uses this full set too, which shows that flags count for nothing when
// the host returns no time.
constexpr int32_t kAllFlags = vst2::kVstTransportPlaying | vst2::kVstTransportRecording |
                              vst2::kVstTransportCycleActive | vst2::kVstTempoValid |
                              vst2::kVstPpqPosValid | vst2::kVstBarsValid |
                              vst2::kVstCyclePosValid | vst2::kVstTimeSigValid;

// The host's record always holds: samplePos 4410, tempo 93, ppq 5.5, bar 4,
// cycle 8..16, time signature 7/8.
const TransportCase kTransport[] = {
    {"no answer", false, kAllFlags, false, false, false, false, false, false, 120.0, 0.0, 0.0, 0.0,
     0.0, 0.0, 4, 4},
    {"tempo only", true, vst2::kVstTempoValid, true, false, false, false, true, false, 93.0, 0.0,
     0.0, 0.0, 0.0, 4410.0, 4, 4},
    {"no flags", true, 0, true, false, false, false, false, false, 120.0, 0.0, 0.0, 0.0, 0.0,
     4410.0, 4, 4},
    {"everything", true, kAllFlags, true, true, true, true, true, true, 93.0, 5.5, 4.0, 8.0, 16.0,
     4410.0, 7, 8},
    {"positions without tempo", true,
     vst2::kVstTransportPlaying | vst2::kVstPpqPosValid | vst2::kVstBarsValid |
         vst2::kVstCyclePosValid,
     true, true, false, false, false, true, 120.0, 5.5, 4.0, 8.0, 16.0, 4410.0, 4, 4},
};

class TransportTest : public TestPluginFixture,
                      public ::testing::WithParamInterface<TransportCase> {};

// The record holds the same numbers in each case, so the differences come from the answer and the
// flags alone. Without its flag the tempo falls back to 120, the signature to 4/4 and a position
// to 0. The sample position depends on no flag: it is 4410 whenever the host answers.
TEST_P(TransportTest, BlockCarriesTheHostsVouchedValuesAndDefaultsOtherwise) {
    const TransportCase& c = GetParam();
    host.answerTime = c.answer;
    host.timeInfo.samplePos = 4410.0;
    host.timeInfo.sampleRate = 8000.0; // never used
    host.timeInfo.tempo = 93.0;
    host.timeInfo.ppqPos = 5.5;
    host.timeInfo.barStartPos = 4.0;
    host.timeInfo.cycleStartPos = 8.0;
    host.timeInfo.cycleEndPos = 16.0;
    host.timeInfo.timeSigNumerator = 7;
    host.timeInfo.timeSigDenominator = 8;
    host.timeInfo.flags = c.flags;
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    AudioBuffers in(2, 32);
    AudioBuffers out(2, 32);
    host.process(effect, in.channels(), out.channels(), 32);

    const auto queries = host.requestsOf(vst2::audioMasterGetTime);
    // One block asks for the time exactly once, so its transport values come from a single answer.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].effect, effect);
    EXPECT_EQ(queries[0].index, 0);
    EXPECT_EQ(queries[0].value, 0x3E00);
    EXPECT_EQ(queries[0].opt, 0.0f);

    ASSERT_EQ(host.processes.size(), 1u);
    const ProcessBlock& b = host.processes[0].block;
    EXPECT_EQ(b.hasTimeInfo, c.hasTimeInfo);
    EXPECT_EQ(b.isPlaying, c.isPlaying);
    EXPECT_EQ(b.isRecording, c.isRecording);
    EXPECT_EQ(b.isCycleActive, c.isCycleActive);
    EXPECT_EQ(b.tempoValid, c.tempoValid);
    EXPECT_EQ(b.ppqPosValid, c.ppqPosValid);
    EXPECT_EQ(b.tempo, c.tempo);
    EXPECT_EQ(b.ppqPos, c.ppqPos);
    EXPECT_EQ(b.barStartPos, c.barStartPos);
    EXPECT_EQ(b.cycleStartPos, c.cycleStartPos);
    EXPECT_EQ(b.cycleEndPos, c.cycleEndPos);
    EXPECT_EQ(b.samplePos, c.samplePos);
    EXPECT_EQ(b.timeSigNumerator, c.numerator);
    EXPECT_EQ(b.timeSigDenominator, c.denominator);
    // The block keeps the rate it was prepared with, not the 8000 in the host's record.
    EXPECT_EQ(b.sampleRate, 44100.0);
}

INSTANTIATE_TEST_SUITE_P(HostAnswers, TransportTest, ::testing::ValuesIn(kTransport));

// ---- Floating-point mode ---------------------------------------------------------------

// Restores the test thread's floating-point mode whatever a test leaves.
class FloatingPointModeTest : public TestPluginFixture {
protected:
    void SetUp() override {
        // A failed ASSERT in the base SetUp() returns only from that function, so the lines below
        // still run and TearDown() has a real mode to write back.
        TestPluginFixture::SetUp();
        original = readFpControl();
        // Start from a mode without flush-to-zero, so setting it is visible.
        writeFpControl(original & ~kFlushToZeroBits);
        // The mode is read back rather than computed, so the tests compare with what the register
        // really kept.
        before = readFpControl();
    }
    // GoogleTest also calls this after an ASSERT has ended the test body early, so a changed mode
    // does not leak into the next test.
    void TearDown() override { writeFpControl(original); }

    FpControl original = 0;
    FpControl before = 0;
};

TEST_F(FloatingPointModeTest, FlushToZeroHoldsInsideTheBlockAndTheModeIsRestoredAfter) {
    // With no known flush bits the mode comparisons below would hold without proving anything, so
    // the test fails here instead.
    ASSERT_NE(kFlushToZeroBits, 0u) << "no floating-point control register known here";
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // 1e-39 lies below the smallest normal float, about 1.18e-38, so these samples are denormal.
    AudioBuffers in(2, 16, 1e-39f);
    AudioBuffers out(2, 16);
    host.process(effect, in.channels(), out.channels(), 16);
    EXPECT_EQ(fpMode(readFpControl()), fpMode(before));
    ASSERT_EQ(host.processes.size(), 1u);
    // This value was read by the host during the process probe, so it shows the mode inside the
    // block, before the plug-in's own arithmetic.
    EXPECT_EQ(fpMode(host.processes[0].fpControl), fpMode(before | kFlushToZeroBits));
    // The denormal input times gain 1 was flushed inside the block.
    EXPECT_EQ(out.data[0][0], 0.0f);
}

TEST_F(FloatingPointModeTest, ModeIsRestoredWhenProcessReturnsEarly) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // With this parameter on, the test plug-in returns right after its process probe, so the mode
    // must be restored on that path too.
    effect->setParameter(effect, kFail, 1.0f);
    AudioBuffers in(2, 16, 1.0f);
    AudioBuffers out(2, 16, 0.5f);
    host.process(effect, in.channels(), out.channels(), 16);
    ASSERT_EQ(host.processes.size(), 1u);
    EXPECT_EQ(fpMode(host.processes[0].fpControl), fpMode(before | kFlushToZeroBits));
    EXPECT_EQ(fpMode(readFpControl()), fpMode(before));
    // Outputs that are not inputs were cleared before process() gave up.
    EXPECT_EQ(out.data[1][15], 0.0f);

    // The instance keeps working once it processes again.
    effect->setParameter(effect, kFail, 0.0f);
    // The same instance now writes input 1 times gain 1, so a last sample of 1 shows that the
    // early return left nothing blocked.
    host.process(effect, in.channels(), out.channels(), 16);
    EXPECT_EQ(out.data[1][15], 1.0f);
}

} // namespace
} // namespace qvx::testing
