// The plug-ins that the host tests load instead of the de-esser. The effect
// variant takes and sends MIDI and registers no programs; the instrument
// variant (QUESSA_TEST_SYNTH) has no inputs and three programs. process()
// scales input by the gain parameter and echoes its MIDI input.
#include "TestProbe.h"

#include "formats/vst2/HostConnection.h"
#include "framework/Plugin.h"

#include <atomic>
#include <string>

namespace qvx::testing {
namespace {

// Live test plug-in objects of this library, reported from reset() and the
// destructor, so tests can check that a failed entry constructs nothing and
// that close destroys the object.
std::atomic<int> liveObjects{0};

class TestPlugin final : public Plugin {
    // What the tests observe inside the plug-in reaches them through their host callback,
    // as requests with the probe opcodes; nothing without a host.
    intptr_t probe(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        auto* connection = static_cast<host::HostConnection*>(linkedHost());
        return connection != nullptr ? connection->request(opcode, index, value, ptr, opt) : 0;
    }

public:
    TestPlugin() {
        ++liveObjects;
        effectName = "Quessa Test Plug-in With A Long Name 123"; // 40 characters
        vendorName = "Orvenna Test Vendor Name That Runs Well Beyond Sixty-Four Characters!";
        uniqueId = fourCharCode('Q', 't', 's', 't');
        version = 42;
        initialDelay = 7;
        tailSize = 11;
#ifdef QUESSA_TEST_SYNTH
        isSynth = true;
        numInputs = 0;
#else
        receivesMidi = true;
        sendsMidi = true;
#endif
        addParameter(makeContinuousParameter("gain", "Gain", "x", 0.0f, 2.0f, 1.0f));
        addParameter(makeContinuousParameter(
            "long", "Seventy Character Parameter Name That Runs Past Every Bound Of The API",
            "Forty Character Unit Label To Cut At Bound", 0.0f, 1.0f, 0.0f));
        Parameter thirty =
            makeContinuousParameter("thirty", "Thirty Character Parameter Nam", "", 0, 1, 0);
        thirty.automatable = false;
        addParameter(thirty);
        addParameter(makeChoiceParameter("mode", "Mode", {"Low", "Mid", "High"}, 0));
        Parameter steps = makeContinuousParameter("steps", "Steps", "", -3.5f, 9.5f, 0.0f);
        steps.kind = ParamKind::Integer;
        addParameter(steps);
        Parameter fail = makeContinuousParameter("fail", "Fail", "", 0.0f, 1.0f, 0.0f);
        fail.kind = ParamKind::Boolean;
        addParameter(fail);
#ifdef QUESSA_TEST_SYNTH
        addProgram("First", {0.5f, 0.25f, 0.75f, 2.0f, 4.0f, 0.0f});
        addProgram("Second Program Name Is Longer Than Bound",
                   {2.0f, 1.0f, 1.0f, 1.0f, 9.0f, 0.0f});
        addProgram("Short", {0.0f, 0.5f});
#endif
    }
    ~TestPlugin() override {
        const int left = --liveObjects;
        probe(kProbeDestroyed, 0, left, nullptr, 0.0f);
    }

    void prepare(double rate, int32_t blockSize) override {
        PrepareReport report{rate, blockSize};
        probe(kProbePrepare, 0, 0, &report, 0.0f);
    }

    void reset() override {
        probe(kProbeReset, 0, liveObjects.load(), nullptr, 0.0f);
    }

    bool formatParameterValue(int32_t index, std::string& text, float) override {
        if (index != kLongName) {
            return false;
        }
        text = "Forty Character Display Text For Bounds";
        text += "!";
        return true;
    }

    void process(ProcessBlock& block) override {
        probe(kProbeProcess, 0, 0, &block, 0.0f);
        if (getParameterNormalized(kFail) >= 0.5f) {
            return; // the outputs stay as the block frame left them
        }
        const float gain = parameters[kGain].toPlain(getParameterNormalized(kGain));
        for (int32_t c = 0; c < block.numOutputs; ++c) {
            float* out = block.outputs[c];
            const float* in =
                block.inputs != nullptr && c < block.numInputs ? block.inputs[c] : nullptr;
            if (out == nullptr || in == nullptr) {
                continue;
            }
            for (int32_t n = 0; n < block.numSamples; ++n) {
                out[n] = in[n] * gain;
            }
        }
        for (int32_t i = 0; i < block.numMidiEvents && i < kMaxMidiEvents; ++i) {
            midiOut[i] = block.midiEvents[i];
        }
        midiOutCount = block.numMidiEvents;
    }
};

} // namespace
} // namespace qvx::testing

qvx::Plugin* qvx::createPlugin() {
    return new testing::TestPlugin();
}
