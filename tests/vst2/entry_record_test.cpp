// The entry point and the effect record it hands to the host.
#include "HostFixture.h"

#include <cstring>

namespace qvx::testing {
namespace {

// Checks the effect record that the entry point gives a host: its size, its fields, and how
// instances behave from opening to closing. The fixture tests open an instance, then read the
// record or call its function pointers, either directly or through the host object. That host logs
// the plug-in's requests and processed blocks, so a test can also assert that something did not
// happen. Object counts reported by the library show whether instances were created and destroyed
// as expected.
TEST(EffectRecordLayout, HasThePublishedSize) {
    EXPECT_EQ(sizeof(vst2::AEffect), sizeof(void*) == 8 ? 192u : 144u);
}

// Holds the fields that are the same for the effect and the instrument. The checks are EXPECT, not
// ASSERT, so one wrong field does not hide the others.
void expectFixedFields(const vst2::AEffect& effect) {
    EXPECT_EQ(effect.magic, vst2::fourCC('V', 's', 't', 'P'));
    EXPECT_NE(effect.dispatcher, nullptr);
    // With this pointer and processDoubleReplacing null, processReplacing is the one audio
    // function the record offers.
    EXPECT_EQ(effect.process, nullptr);
    EXPECT_NE(effect.setParameter, nullptr);
    EXPECT_NE(effect.getParameter, nullptr);
    EXPECT_EQ(effect.resvd1, 0);
    EXPECT_EQ(effect.resvd2, 0);
    EXPECT_EQ(effect.realQualities, 0);
    EXPECT_EQ(effect.offQualities, 0);
    EXPECT_EQ(effect.ioRatio, 1.0f);
    EXPECT_NE(effect.object, nullptr);
    EXPECT_EQ(effect.user, nullptr);
    EXPECT_NE(effect.processReplacing, nullptr);
    EXPECT_EQ(effect.processDoubleReplacing, nullptr);
    const char zeros[sizeof(effect.future)] = {};
    EXPECT_EQ(std::memcmp(effect.future, zeros, sizeof(zeros)), 0);
}

TEST_F(TestPluginFixture, RecordCarriesTheObjectsIdentityAndCounts) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    expectFixedFields(*effect);
    EXPECT_EQ(effect->numPrograms, 1); // no programs: one, named "Default"
    EXPECT_EQ(effect->numParams, kTestParameterCount);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->flags, 0x30);
    EXPECT_EQ(effect->initialDelay, 7);
    EXPECT_EQ(effect->uniqueID, 0x51747374); // "Qtst"
    EXPECT_EQ(effect->version, 42);
}

TEST_F(TestSynthFixture, InstrumentRecordAddsTheSynthFlagAndCountsPrograms) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    expectFixedFields(*effect);
    EXPECT_EQ(effect->numPrograms, 3);
    EXPECT_EQ(effect->numInputs, 0);
    // 0x130 is the plain effect's 0x30 plus 0x100, the synth flag.
    EXPECT_EQ(effect->flags, 0x130);
}

TEST_F(TestPluginFixture, EntryAsksForTheHostVersionFirstWithEmptyArguments) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // front() on an empty vector is undefined, so the log must be known to hold something first.
    ASSERT_FALSE(host.requests.empty());
    const HostRequest& first = host.requests.front();
    EXPECT_EQ(first.opcode, vst2::audioMasterVersion);
    // The record does not exist yet when the version is asked for, so there is no effect to name.
    EXPECT_EQ(first.effect, nullptr);
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.value, 0);
    EXPECT_EQ(first.opt, 0.0f);
    EXPECT_EQ(host.requestsOf(vst2::audioMasterVersion).size(), 1u);
}

TEST_F(TestPluginFixture, VersionAnswerZeroGivesNoInstanceAndConstructsNothing) {
    host.versionAnswer = 0;
    EXPECT_EQ(host.open(library), nullptr);
    // Exactly one request means that the entry point gave up right after the answer 0.
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].opcode, vst2::audioMasterVersion);
    // The next instance is the only object of the library.
    host.versionAnswer = 2400;
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // An object left behind by the refused call would make this 2.
    EXPECT_EQ(liveObjectsReportedBy(effect), 1);
}

TEST_F(TestPluginFixture, NullCallbackGivesAWorkingInstance) {
    vst2::AEffect* effect = open(false);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(host.requests.size(), 0u);
    // The input 0.25 times 2 gives 0.5 exactly in binary, so the comparison needs no tolerance.
    // The output starts at 9.0, so a sample that was not written fails.
    effect->setParameter(effect, kGain, 1.0f); // plain gain 2
    AudioBuffers in(2, 16, 0.25f);
    AudioBuffers out(2, 16, 9.0f);
    host.process(effect, in.channels(), out.channels(), 16);
    for (const auto& channel : out.data) {
        for (float sample : channel) {
            EXPECT_EQ(sample, 0.5f);
        }
    }
    // Neither time queries, probes nor automation: the host was never called.
    EXPECT_EQ(host.requests.size(), 0u);
    EXPECT_EQ(host.processes.size(), 0u);
}

TEST_F(TestPluginFixture, TwoInstancesAreIndependent) {
    vst2::AEffect* a = open();
    vst2::AEffect* b = open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->object, b->object);
    // Both objects live in the same loaded library, so either record reports 2.
    EXPECT_EQ(liveObjectsReportedBy(a), 2);

    a->setParameter(a, kGain, 0.9f);
    EXPECT_EQ(a->getParameter(a, kGain), 0.9f);
    EXPECT_EQ(b->getParameter(b, kGain), 0.5f);

    host.close(a);
    EXPECT_EQ(host.liveObjects, 1);
    AudioBuffers in(2, 8, 1.0f);
    AudioBuffers out(2, 8);
    host.process(b, in.channels(), out.channels(), 8);
    // b still has normalized gain 0.5, which passes the input 1.0 unchanged; a's 0.9 would show
    // here if the two shared values.
    EXPECT_EQ(out.data[1][7], 1.0f);
    ASSERT_EQ(host.processes.size(), 1u);
    EXPECT_EQ(host.processes[0].effect, b);
}

TEST_F(TestPluginFixture, CloseDestroysTheObjectAndAnswersZero) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(liveObjectsReportedBy(effect), 1);
    EXPECT_EQ(host.close(effect), 0); // the record is gone afterwards
    // The count comes from the host object because the closed record can no longer be asked.
    EXPECT_EQ(host.liveObjects, 0);
}

// A record whose object is null (as a host might hold after a failed open)
// answers 0 to everything and touches nothing.
TEST_F(TestPluginFixture, RecordWithoutObjectAnswersZeroAndTouchesNothing) {
    vst2::AEffect* effect = open();
    ASSERT_NE(effect, nullptr);
    // A copy keeps the real function pointers and loses just the object, while the original record
    // stays intact for the checks at the end.
    vst2::AEffect empty = *effect;
    empty.object = nullptr;

    const int32_t opcodes[] = {vst2::effClose,         vst2::effGetVendorString,
                               vst2::effGetEffectName, vst2::effGetProgramNameIndexed,
                               vst2::effGetVstVersion, vst2::effCanDo,
                               vst2::effMainsChanged,  vst2::effGetChunk,
                               vst2::effProcessEvents, vst2::effGetParameterProperties};
    for (int32_t opcode : opcodes) {
        CanaryBuffer buffer;
        EXPECT_EQ(empty.dispatcher(&empty, opcode, 0, 1, buffer.text(), 0.0f), 0) << opcode;
        // Several of these opcodes normally write a text or a structure, so the buffer must also
        // stay as it was.
        EXPECT_TRUE(buffer.untouched()) << opcode;
    }
    empty.setParameter(&empty, kGain, 1.0f);
    EXPECT_EQ(empty.getParameter(&empty, kGain), 0.0f);
    AudioBuffers in(2, 8, 1.0f);
    AudioBuffers out(2, 8, 3.0f);
    empty.processReplacing(&empty, in.channels(), out.channels(), 8);
    // The prefilled 3.0 survives, so the output was neither processed nor cleared.
    EXPECT_EQ(out.data[0][0], 3.0f);
    EXPECT_TRUE(host.processes.empty());
    // The real instance is unaffected.
    EXPECT_EQ(effect->getParameter(effect, kGain), 0.5f);
    // Still 1: effClose through the copy did not destroy the real object.
    EXPECT_EQ(liveObjectsReportedBy(effect), 1);
}

} // namespace
} // namespace qvx::testing
