// The plug-ins that the host tests load instead of the de-esser. The effect
// variant takes and sends MIDI and registers no programs; the instrument
// variant (QUESSA_TEST_SYNTH) has no inputs and three programs. process()
// scales input by the gain parameter and echoes its MIDI input.
#include "TestProbe.h"

#include "framework/Plugin.h"
#include "framework/PluginList.h"

#include <atomic>
#include <cstdio>

namespace qvx::testing {
namespace {

// Live test plug-in objects of this library, reported from reset() and the
// destructor, so tests can check that a failed entry constructs nothing and
// that close destroys the object.
std::atomic<int> liveObjects{0};

// Where the probes go, set by the test host through the library's extra export.
std::atomic<ProbeSink> probeSink{nullptr};

constexpr const char* kModes[] = {"Low", "Mid", "High"};

constexpr Parameter kParameters[] = {
    makeContinuousParameter("gain", "Gain", "x", 0.0f, 2.0f, 1.0f),
    makeContinuousParameter(
        "long", "Seventy Character Parameter Name That Runs Past Every Bound Of The API",
        "Forty Character Unit Label To Cut At Bound", 0.0f, 1.0f, 0.0f),
    [] {
        Parameter thirty =
            makeContinuousParameter("thirty", "Thirty Character Parameter Nam", "", 0, 1, 0);
        thirty.automatable = false;
        return thirty;
    }(),
    makeChoiceParameter("mode", "Mode", kModes, 0),
    [] {
        Parameter steps = makeContinuousParameter("steps", "Steps", "", -3.5f, 9.5f, 0.0f);
        steps.kind = ParamKind::Integer;
        return steps;
    }(),
    makeBooleanParameter("fail", "Fail", false),
};
static_assert(sizeof kParameters / sizeof kParameters[0] == kTestParameterCount,
              "one parameter per TestParameter");

#ifdef QUESSA_TEST_SYNTH
constexpr float kFirst[] = {0.5f, 0.25f, 0.75f, 2.0f, 4.0f, 0.0f};
constexpr float kSecond[] = {2.0f, 1.0f, 1.0f, 1.0f, 9.0f, 0.0f};
constexpr float kShort[] = {0.0f, 0.5f};
constexpr Program kPrograms[] = {
    {"First", "first", kFirst, 6},
    {"Second Program Name Is Longer Than Bound", "second", kSecond, 6},
    {"Short", "short", kShort, 2},
};
#endif

constexpr PluginDescription makeDescription() {
    PluginDescription d;
    d.name = "Quessa Test Plug-in With A Long Name 123"; // 40 characters
    d.vendor = "Orvenna Test Vendor Name That Runs Well Beyond Sixty-Four Characters!";
    d.vst2.uniqueId = fourCharCode('Q', 't', 's', 't');
    d.version = 42;
    d.latency = 7;
    d.tail = 11;
#ifdef QUESSA_TEST_SYNTH
    d.isSynth = true;
    d.numInputs = 0;
    d.programs = kPrograms;
    d.numPrograms = 3;
#else
    d.receivesMidi = true;
    d.sendsMidi = true;
#endif
    d.parameters = kParameters;
    d.numParameters = kTestParameterCount;
    return d;
}

constexpr PluginDescription kDescription = makeDescription();

class TestPlugin final : public Plugin {
    // What the tests observe inside the plug-in reaches the test host's probe sink; nothing
    // without a host.
    void probe(int32_t code, intptr_t value, void* ptr) {
        const ProbeSink sink = probeSink.load();
        if (linkedHost() != nullptr && sink != nullptr) {
            sink(static_cast<const Plugin*>(this), code, value, ptr);
        }
    }

public:
    TestPlugin() : Plugin(kDescription) { ++liveObjects; }
    ~TestPlugin() override {
        const int left = --liveObjects;
        probe(kProbeDestroyed, left, nullptr);
    }

protected:
    void prepare(double rate, int32_t blockSize) override {
        PrepareReport report{rate, blockSize};
        probe(kProbePrepare, 0, &report);
    }

    void reset() override { probe(kProbeReset, liveObjects.load(), nullptr); }

    bool formatParameterValue(int32_t index, float, char* text, size_t capacity) override {
        if (index != kLongName) {
            return false;
        }
        std::snprintf(text, capacity, "%s!", "Forty Character Display Text For Bounds");
        return true;
    }

    void process(ProcessBlock& block) override {
        probe(kProbeProcess, 0, &block);
        if (getParameterNormalized(kFail) >= 0.5f) {
            return; // the outputs stay as the block frame left them
        }
        const float gain = getParameterPlain(kGain);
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
        for (int32_t i = 0; i < block.numMidiEvents; ++i) {
            queueMidiOut(block.midiEvents[i]);
        }
    }
};

} // namespace
} // namespace qvx::testing

namespace {

const qvx::PluginDescription& describeTestPlugin() {
    return qvx::testing::kDescription;
}

qvx::Plugin* createTestPlugin() {
    return new qvx::testing::TestPlugin();
}

constexpr qvx::PluginEntry kEntries[] = {{&describeTestPlugin, &createTestPlugin}};
constexpr qvx::PluginList kPlugins = {kEntries, 1};

} // namespace

const qvx::PluginList& qvx::libraryPlugins() {
    return kPlugins;
}

// The test libraries' one export besides the entry point (testplugin_exports.map).
extern "C" __attribute__((visibility("default"))) void
quessa_test_set_probe_sink(qvx::testing::ProbeSink sink) {
    qvx::testing::probeSink.store(sink);
}
