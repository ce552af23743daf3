// The VST 3 edition's component as hosts see it: its description (class, parameters with
// their roles, the program list), texts both ways (what users type read in the plug-in's
// units, every shown text read back as the value that shows it), the state chunk shared with
// the VST 2.x edition, the controller's state and every order of save and restore calls,
// plain values a host keeps, programs loaded without asking the host to restart, and bad
// input refused clearly while the instance keeps working.
#include "deesser/Quessa.h"
#include "lv2/Vst2Reference.h"
#include "support/TypedTextCases.h"
#include "vst3/Instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quessa::testing {
namespace {

const Quessa& table() {
    static const Quessa plugin;
    return plugin;
}

std::string utf8(const int16_t* text) {
    std::string s;
    for (int i = 0; i < 128 && text[i] != 0; ++i) {
        s += static_cast<char>(text[i]);
    }
    return s;
}

void utf16(const char* text, int16_t* out) {
    int i = 0;
    for (; text[i] != 0 && i < 127; ++i) {
        out[i] = static_cast<int16_t>(text[i]);
    }
    out[i] = 0;
}

class Vst3Component : public ::testing::Test {
protected:
    vst3host::Instance vst3{QUESSA_VST3_LIBRARY};
    std::vector<float> buffers[4] = {std::vector<float>(256, 0.25f),
                                     std::vector<float>(256, -0.25f), std::vector<float>(256, 5.0f),
                                     std::vector<float>(256, 5.0f)};
    float* in[2] = {buffers[0].data(), buffers[1].data()};
    float* out[2] = {buffers[2].data(), buffers[3].data()};

    void SetUp() override { ASSERT_TRUE(vst3.ok()) << vst3.error; }
    v3_edit_controller* controller() { return v3_cpp_obj(vst3.controller); }
    bool info(int32_t index, v3_param_info& i) {
        return controller()->get_parameter_info(vst3.controller, index, &i) == V3_OK;
    }
    void start() {
        ASSERT_EQ(V3_OK, vst3.setup(48000.0, 512));
        vst3.switchOn();
    }
};

TEST_F(Vst3Component, DescribesItsClassParametersAndPrograms) {
    v3_class_info_2 c{};
    auto** f2 = reinterpret_cast<v3_plugin_factory_2**>(vst3.factory);
    ASSERT_EQ(V3_OK, v3_cpp_obj(f2)->get_class_info_2(f2, 0, &c));
    EXPECT_STREQ("Audio Module Class", c.category);
    EXPECT_STREQ("Quessa", c.name);
    EXPECT_STREQ("Fx|Dynamics", c.sub_categories);
    EXPECT_STREQ("Orvenna", c.vendor);
    EXPECT_STREQ("1.2.2", c.version);
    const uint8_t id[16] = {0x73, 0xF8, 0x17, 0xD0, 0xBE, 0x10, 0x8A, 0xCD,
                            0x80, 0x28, 0xF3, 0xD1, 0x3D, 0x98, 0xA3, 0xA5};
    EXPECT_EQ(0, std::memcmp(id, c.class_id, 16)) << "the class id must never change";

    const int32_t count = controller()->get_parameter_count(vst3.controller);
    ASSERT_EQ(kNumParameters + 1, count);
    for (int32_t i = 0; i < kNumParameters; ++i) {
        v3_param_info p{};
        ASSERT_TRUE(info(i, p));
        const qvx::Parameter& want = table().parameter(i);
        EXPECT_EQ(static_cast<v3_param_id>(i), p.param_id);
        EXPECT_EQ(want.name, utf8(p.title));
        EXPECT_EQ(want.unit, utf8(p.units));
        const int32_t steps = want.kind == qvx::ParamKind::Choice
                                  ? want.numChoices - 1
                                  : (want.kind == qvx::ParamKind::Boolean ? 1 : 0);
        EXPECT_EQ(steps, p.step_count) << want.name;
        const bool meter = i == kGainRed || i == kDetector;
        EXPECT_EQ(meter, (p.flags & V3_PARAM_READ_ONLY) != 0) << want.name;
        EXPECT_EQ(!meter, (p.flags & V3_PARAM_CAN_AUTOMATE) != 0) << want.name;
        EXPECT_EQ(i == kPower, (p.flags & V3_PARAM_IS_BYPASS) != 0) << want.name;
        const float def = want.toNormalized(want.defaultValue);
        EXPECT_EQ(i == kPower ? 1.0f - def : def, static_cast<float>(p.default_normalised_value));
    }
    v3_param_info program{};
    ASSERT_TRUE(info(kNumParameters, program));
    EXPECT_NE(0, program.flags & V3_PARAM_PROGRAM_CHANGE);
    EXPECT_EQ(table().numPrograms() - 1, program.step_count);

    ASSERT_NE(nullptr, vst3.units);
    auto* units = v3_cpp_obj(vst3.units);
    v3_unit_info root{};
    ASSERT_EQ(V3_OK, units->get_unit_info(vst3.units, 0, &root));
    EXPECT_EQ(0, root.id);
    EXPECT_EQ(-1, root.parent_unit_id);
    v3_program_list_info list{};
    ASSERT_EQ(V3_OK, units->get_program_list_info(vst3.units, 0, &list));
    EXPECT_EQ(root.program_list_id, list.id);
    ASSERT_EQ(table().numPrograms(), list.programCount);
    for (int32_t k = 0; k < list.programCount; ++k) {
        int16_t name[128] = {};
        ASSERT_EQ(V3_OK, units->get_program_name(vst3.units, list.id, k, name));
        EXPECT_EQ(table().description().programs[k].name, utf8(name));
    }
    auto* processor = v3_cpp_obj(vst3.processor);
    EXPECT_EQ(40u, processor->get_latency_samples(vst3.processor));
    EXPECT_EQ(40u, processor->get_tail_samples(vst3.processor));
}

TEST_F(Vst3Component, TextsBothWaysThroughThePlugin) {
    struct Case {
        int32_t index;
        const char* typed;
        float plain;       // what the typed text means
        const char* shown; // how the plug-in shows that value
    };
    const Case cases[] = {
        {kThreshold, "-30", -30.0f, "-30.0 dB"},
        {kFrequency, "7000", 7000.0f, "7.0 kHz"},
        {kThreshold, "-12,5", -12.5f, "-12.5 dB"},
        {kShape, "Bell", 0.0f, "Bell"},
        {kListen, "Detector", 2.0f, "Detector"},
        {kPower, "Off", 0.0f, "Off"},
        {kPower, "On", 1.0f, "On"},
    };
    for (const Case& c : cases) {
        int16_t text[128];
        utf16(c.typed, text);
        double value = -1.0;
        ASSERT_EQ(V3_OK, controller()->get_parameter_value_for_string(
                             vst3.controller, static_cast<v3_param_id>(c.index), text, &value))
            << c.typed;
        const float normalized = table().parameter(c.index).toNormalized(c.plain);
        EXPECT_EQ(c.index == kPower ? 1.0f - normalized : normalized, static_cast<float>(value))
            << c.typed;
        int16_t shown[128] = {};
        ASSERT_EQ(V3_OK, controller()->get_parameter_string_for_value(
                             vst3.controller, static_cast<v3_param_id>(c.index), value, shown));
        EXPECT_EQ(c.shown, utf8(shown)) << c.typed;
    }
    for (const char* bad : {"", "loud", "nan", "Shelfy"}) {
        int16_t text[128];
        utf16(bad, text);
        double value = 0.0;
        EXPECT_EQ(V3_FALSE, controller()->get_parameter_value_for_string(vst3.controller, kShape,
                                                                         text, &value))
            << bad;
    }
}

TEST_F(Vst3Component, StateIsTheVst2Chunk) {
    Vst2Reference vst2(QUESSA_VST2_LIBRARY, 48000.0f, 512);
    ASSERT_TRUE(vst2.ok()) << vst2.error;
    EXPECT_EQ(vst2.chunk(), vst3.state()) << "defaults";

    // Settings made in the VST 2.x edition open in the VST 3 edition, and back.
    vst2.setNormalized(kThreshold, 0.25f);
    vst2.setNormalized(kShape, 0.0f);
    vst2.setNormalized(kPower, 0.0f);
    const std::vector<uint8_t> chunk = vst2.chunk();
    ASSERT_EQ(V3_OK, vst3.setState(chunk));
    EXPECT_EQ(0.25, vst3.parameter(kThreshold));
    EXPECT_EQ(1.0, vst3.parameter(kPower)) << "Power off is bypassed";
    EXPECT_EQ(chunk, vst3.state());

    vst3.setParameter(kRelease, 0.75);
    Vst2Reference other(QUESSA_VST2_LIBRARY, 48000.0f, 512);
    ASSERT_TRUE(other.setChunk(vst3.state()));
    EXPECT_EQ(0.75f, other.getNormalized(kRelease));
    EXPECT_EQ(0.25f, other.getNormalized(kThreshold));
}

TEST_F(Vst3Component, ProgramsLoadWithoutAskingTheHostToRestart) {
    start();
    const v3_param_id program = [&] {
        v3_param_info p{};
        info(kNumParameters, p);
        return p.param_id;
    }();
    const auto last = static_cast<double>(table().numPrograms() - 1);
    for (int32_t k : {1, 3, 1}) {
        vst3.setParameter(program, k / last);
        // The controller shows the program's values at once, before any block.
        const qvx::Program& p = table().description().programs[k];
        for (int32_t i : {kFrequency, kThreshold, kRange, kShape, kRelease}) {
            EXPECT_EQ(table().parameter(i).toNormalized(p.values[static_cast<size_t>(i)]),
                      static_cast<float>(vst3.parameter(static_cast<v3_param_id>(i))))
                << p.name << " " << i;
        }
        EXPECT_EQ(k / last, vst3.parameter(program));
        ASSERT_EQ(V3_OK, vst3.process(in, out, 256));
        // The block after the load reports the program's values to the host.
        double reported = -1.0;
        ASSERT_TRUE(vst3.output.last(kThreshold, reported)) << p.name;
        EXPECT_EQ(table().parameter(kThreshold).toNormalized(p.values[kThreshold]),
                  static_cast<float>(reported));
    }
    EXPECT_EQ(0, vst3.handler.restarts);
}

// What a host keeps of a VST 3 plug-in: the values it set or read, the program parameter's
// among them. JUCE hosts hand all of them to the controller before they save or restore a
// state, and read the controller's values back after restoring one.
struct HostCache {
    std::vector<std::pair<v3_param_id, double>> values;

    void set(vst3host::Instance& vst3, v3_param_id id, double value) {
        vst3.setParameter(id, value);
        remember(id, value);
    }
    void remember(v3_param_id id, double value) {
        for (auto& held : values) {
            if (held.first == id) {
                held.second = value;
                return;
            }
        }
        values.emplace_back(id, value);
    }
    // Every held value to the controller, the program parameter first or last.
    void push(vst3host::Instance& vst3, v3_param_id program, bool programFirst) const {
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& held : values) {
                if ((held.first == program) == (programFirst == (pass == 0))) {
                    v3_cpp_obj(vst3.controller)
                        ->set_parameter_normalised(vst3.controller, held.first, held.second);
                }
            }
        }
    }
};

TEST_F(Vst3Component, SavedValuesAndProgramComeBackInEveryOrderAHostCalls) {
    start();
    v3_param_info programInfo{};
    ASSERT_TRUE(info(kNumParameters, programInfo));
    const v3_param_id program = programInfo.param_id;
    const auto programValue = [&](int32_t k) {
        return static_cast<double>(k) / (table().numPrograms() - 1);
    };
    // The restore calls a host may make, in any order: the component's state, the same bytes
    // to the controller, the controller's own state.
    enum Call { Component, ComponentToController, Controller };
    std::vector<int> calls = {Component, ComponentToController, Controller};
    std::sort(calls.begin(), calls.end());
    int orders = 0;
    do {
        for (const bool pushBeforeSave : {false, true}) {
            for (const bool programFirst : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "restore order " << calls[0] << calls[1] << calls[2] << ", push "
                             << pushBeforeSave << ", program first " << programFirst);
                vst3host::Instance fresh(QUESSA_VST3_LIBRARY);
                ASSERT_TRUE(fresh.ok()) << fresh.error;
                ASSERT_EQ(V3_OK, fresh.setup(48000.0, 512));
                fresh.switchOn();
                HostCache cache;
                // A program, then values moved after it.
                cache.set(fresh, program, programValue(4));
                cache.set(fresh, kThreshold, 0.3);
                cache.set(fresh, kRelease, 0.8);
                cache.set(fresh, kPower, 1.0); // bypassed
                ASSERT_EQ(V3_OK, fresh.process(in, out, 256));
                if (pushBeforeSave) {
                    cache.push(fresh, program, programFirst);
                }
                const std::vector<uint8_t> chunk = fresh.state();
                const std::vector<uint8_t> controllerState = fresh.controllerState();
                std::vector<double> saved;
                for (v3_param_id id = 0; id < kNumAudibleParameters; ++id) {
                    saved.push_back(fresh.parameter(id));
                }
                EXPECT_EQ(0.3f, static_cast<float>(saved[kThreshold]));
                EXPECT_EQ(0.8f, static_cast<float>(saved[kRelease]));

                // Other values and another program, then the restore.
                cache.set(fresh, program, programValue(6));
                cache.set(fresh, kThreshold, 0.9);
                cache.set(fresh, kOutput, 0.1);
                ASSERT_EQ(V3_OK, fresh.process(in, out, 256));
                cache.push(fresh, program, programFirst);
                for (const int call : calls) {
                    switch (call) {
                    case Component:
                        ASSERT_EQ(V3_OK, fresh.setState(chunk));
                        break;
                    case ComponentToController:
                        ASSERT_EQ(V3_OK, fresh.setComponentState(chunk));
                        break;
                    case Controller:
                        ASSERT_EQ(V3_OK, fresh.setControllerState(controllerState));
                        break;
                    }
                }
                // The host reads the controller's values back; they are the saved ones, and
                // saving again gives the same bytes.
                for (v3_param_id id = 0; id < kNumAudibleParameters; ++id) {
                    EXPECT_EQ(saved[id], fresh.parameter(id)) << "parameter " << id;
                    cache.remember(id, fresh.parameter(id));
                }
                EXPECT_EQ(programValue(4), fresh.parameter(program));
                cache.remember(program, fresh.parameter(program));
                cache.push(fresh, program, programFirst);
                EXPECT_EQ(chunk, fresh.state());
                EXPECT_EQ(controllerState, fresh.controllerState());
                EXPECT_EQ(0, fresh.handler.edits) << "the plug-in edited a value itself";
                EXPECT_EQ(0, fresh.handler.restarts);
                ++orders;
            }
        }
    } while (std::next_permutation(calls.begin(), calls.end()));
    EXPECT_EQ(24, orders);
}

TEST_F(Vst3Component, ControllerStateNamesTheProgramAndRefusesWhatItIsNot) {
    v3_param_info programInfo{};
    ASSERT_TRUE(info(kNumParameters, programInfo));
    const std::vector<uint8_t> defaults = vst3.controllerState();
    EXPECT_EQ((std::vector<uint8_t>{'Q', 'V', 'X', 'C', 0, 0, 0, 0}), defaults);
    vst3.setParameter(programInfo.param_id, 1.0);
    const std::vector<uint8_t> last = vst3.controllerState();
    EXPECT_EQ((std::vector<uint8_t>{'Q', 'V', 'X', 'C', 6, 0, 0, 0}), last);
    // Restoring the index shows that program and leaves the values as they are.
    vst3.setParameter(kThreshold, 0.125);
    ASSERT_EQ(V3_OK, vst3.setControllerState(defaults));
    EXPECT_EQ(0.0, vst3.parameter(programInfo.param_id));
    EXPECT_EQ(0.125, vst3.parameter(kThreshold));
    // Projects saved before the controller kept a state hold none: accepted, nothing changes.
    EXPECT_EQ(V3_OK, vst3.setControllerState({}));
    EXPECT_EQ(0.0, vst3.parameter(programInfo.param_id));
    const std::vector<std::vector<uint8_t>> bad = {
        {'Q', 'V', 'X', 'C', 7, 0, 0, 0},    // no such program
        {'Q', 'V', 'X', 'D', 1, 0, 0, 0},    // another magic
        {'Q', 'V', 'X', 'C', 1, 0, 0},       // short
        {'Q', 'V', 'X', 'C', 1, 0, 0, 0, 0}, // long
    };
    for (const std::vector<uint8_t>& bytes : bad) {
        EXPECT_EQ(V3_FALSE, vst3.setControllerState(bytes));
        EXPECT_EQ(0.0, vst3.parameter(programInfo.param_id)) << "a refused state changed it";
        EXPECT_EQ(0.125, vst3.parameter(kThreshold));
    }
}

// Hosts that keep plain values (Ardour) read them through the controller's plain view and
// set them back through it. A value set so, and a program's values, read back as they were set
// (55, not 54.999996), set back they change nothing, and the core gets the same plain values as
// through the VST 2.x edition.
TEST_F(Vst3Component, PlainValuesAHostKeepsReachTheCoreAsInVst2) {
    start();
    Vst2Reference vst2(QUESSA_VST2_LIBRARY, 48000.0f, 512);
    ASSERT_TRUE(vst2.ok()) << vst2.error;
    vst2.switchOn();
    v3_param_info programInfo{};
    ASSERT_TRUE(info(kNumParameters, programInfo));
    const auto plainOf = [&](v3_param_id id) {
        return controller()->normalised_parameter_to_plain(vst3.controller, id, vst3.parameter(id));
    };
    // The core reads the value cells: the same cells give it the same plain values. (The
    // meters differ: only the VST 3 edition runs audio here.)
    const auto sameCellsAsVst2 = [&] {
        for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
            const auto cell = static_cast<float>(vst3.parameter(static_cast<v3_param_id>(i)));
            EXPECT_EQ(vst2.getNormalized(i), i == kPower ? 1.0f - cell : cell) << "parameter " << i;
        }
    };
    const auto hostSets = [&](v3_param_id id, double plain) {
        vst3.setParameter(id,
                          controller()->plain_parameter_to_normalised(vst3.controller, id, plain));
        ASSERT_EQ(V3_OK, vst3.process(in, out, 64));
    };
    struct Setting {
        int32_t index;
        double plain;
    };
    const Setting settings[] = {{kOutput, -3.5},     {kFrequency, 6500.0}, {kThreshold, -24.0},
                                {kRange, 8.0},       {kRelease, 55.0},     {kRelease, 60.0},
                                {kWidth, 2.5},       {kCutOffset, -7.3},   {kThreshold, -30.0},
                                {kFrequency, 7200.0}};
    for (const Setting& s : settings) {
        SCOPED_TRACE(::testing::Message() << "parameter " << s.index << " at " << s.plain);
        hostSets(static_cast<v3_param_id>(s.index), s.plain);
        vst2.setNormalized(s.index,
                           table().parameter(s.index).toNormalized(static_cast<float>(s.plain)));
        EXPECT_EQ(static_cast<float>(s.plain),
                  static_cast<float>(plainOf(static_cast<v3_param_id>(s.index))));
        sameCellsAsVst2();
    }
    const auto last = static_cast<double>(table().numPrograms() - 1);
    // Each program in turn, the first last: choosing the current program changes nothing.
    for (int32_t n = 1; n <= table().numPrograms(); ++n) {
        const int32_t k = n % table().numPrograms();
        SCOPED_TRACE(table().programName(k));
        vst3.setParameter(programInfo.param_id, k / last);
        ASSERT_EQ(V3_OK, vst3.process(in, out, 64));
        vst2.setProgram(k);
        sameCellsAsVst2();
        // The host shows the program's own values and hands them back unchanged.
        const qvx::Program& p = table().description().programs[k];
        for (int32_t i = 0; i < kNumAudibleParameters; ++i) {
            const double shown = plainOf(static_cast<v3_param_id>(i));
            const float expected = i == kPower ? 1.0f - p.values[i] : p.values[i];
            EXPECT_EQ(expected, static_cast<float>(shown)) << "parameter " << i;
            hostSets(static_cast<v3_param_id>(i), shown);
        }
        sameCellsAsVst2();
    }
}

TEST_F(Vst3Component, ZeroFramesOnlyFlushParameters) {
    start();
    vst3.setParameter(kThreshold, 0.125);
    // The controller already holds it; the flush must bring a processor-only change too.
    vst3.input.add(kRange)->count = 1;
    vst3.input.find(kRange)->values[0] = 0.5;
    vst3.input.find(kRange)->offsets[0] = 0;
    ASSERT_EQ(V3_OK, vst3.process(nullptr, nullptr, 0));
    EXPECT_EQ(0.5, vst3.parameter(kRange));
    EXPECT_EQ(5.0f, buffers[2][0]) << "a flush wrote audio";
}

TEST_F(Vst3Component, RefusesBadInputAndKeepsWorking) {
    auto* processor = v3_cpp_obj(vst3.processor);
    auto* component = v3_cpp_obj(vst3.component);
    // Processing before setup and switch-on.
    EXPECT_EQ(V3_FALSE, vst3.process(in, out, 256));
    EXPECT_EQ(5.0f, buffers[2][0]);
    ASSERT_EQ(V3_OK, vst3.setup(48000.0, 512));
    EXPECT_EQ(V3_FALSE, vst3.process(in, out, 256)) << "processing before switch-on";
    EXPECT_EQ(V3_FALSE, vst3.setup(48000.0, 512, V3_SAMPLE_64));
    EXPECT_EQ(V3_FALSE, vst3.setup(0.0, 512));
    EXPECT_EQ(V3_INVALID_ARG, processor->setup_processing(vst3.processor, nullptr));
    vst3.switchOn();
    EXPECT_EQ(V3_FALSE, vst3.setup(44100.0, 512)) << "a new rate while switched on";

    // Bus arrangements other than one stereo input and output.
    v3_speaker_arrangement stereo = V3_SPEAKER_L | V3_SPEAKER_R;
    v3_speaker_arrangement mono = V3_SPEAKER_M;
    v3_speaker_arrangement surround = 0x3F;
    v3_speaker_arrangement two[2] = {stereo, stereo};
    EXPECT_EQ(V3_OK, processor->set_bus_arrangements(vst3.processor, &stereo, 1, &stereo, 1));
    EXPECT_EQ(V3_FALSE, processor->set_bus_arrangements(vst3.processor, &mono, 1, &mono, 1));
    EXPECT_EQ(V3_FALSE, processor->set_bus_arrangements(vst3.processor, &surround, 1, &stereo, 1));
    EXPECT_EQ(V3_FALSE, processor->set_bus_arrangements(vst3.processor, two, 2, &stereo, 1));
    EXPECT_EQ(V3_FALSE, processor->set_bus_arrangements(vst3.processor, nullptr, 0, &stereo, 1));
    EXPECT_EQ(V3_INVALID_ARG,
              processor->set_bus_arrangements(vst3.processor, nullptr, 1, &stereo, 1));
    EXPECT_EQ(V3_FALSE, processor->can_process_sample_size(vst3.processor, V3_SAMPLE_64));

    // Parameter ids and indices out of range, null pointers.
    v3_param_info p{};
    EXPECT_EQ(V3_INVALID_ARG, controller()->get_parameter_info(vst3.controller, -1, &p));
    EXPECT_EQ(V3_INVALID_ARG, controller()->get_parameter_info(vst3.controller, 13, &p));
    EXPECT_EQ(V3_INVALID_ARG, controller()->get_parameter_info(vst3.controller, 0, nullptr));
    EXPECT_EQ(V3_INVALID_ARG, controller()->set_parameter_normalised(vst3.controller, 12, 0.5));
    EXPECT_EQ(V3_INVALID_ARG,
              controller()->set_parameter_normalised(vst3.controller, 0xFFFFFFFFu, 0.5));
    EXPECT_EQ(0.0, controller()->get_parameter_normalised(vst3.controller, 77));
    int16_t text[128] = {};
    EXPECT_EQ(V3_INVALID_ARG,
              controller()->get_parameter_string_for_value(vst3.controller, 99, 0.5, text));
    EXPECT_EQ(V3_INVALID_ARG,
              controller()->get_parameter_string_for_value(vst3.controller, 0, 0.5, nullptr));
    void* object = reinterpret_cast<void*>(1);
    const v3_tuid unknown = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto* fu = static_cast<v3_funknown*>(static_cast<void*>(*vst3.component));
    EXPECT_EQ(V3_NO_INTERFACE, fu->query_interface(vst3.component, unknown, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(V3_INVALID_ARG, fu->query_interface(vst3.component, v3_component_iid, nullptr));
    EXPECT_NE(V3_OK, v3_cpp_obj(vst3.factory)
                         ->create_instance(vst3.factory, unknown, v3_component_iid, &object));
    EXPECT_EQ(nullptr, object);
    // A parameter change for an unknown id and a meter in the block's input are ignored.
    vst3.setParameter(4000, 1.0);
    vst3.input.add(kGainRed)->values[0] = 1.0;
    vst3.input.find(kGainRed)->count = 1;

    // States that are not the plug-in's: refused, nothing changed.
    vst3.setParameter(kThreshold, 0.3);
    ASSERT_EQ(V3_OK, vst3.process(in, out, 256));
    const std::vector<uint8_t> good = vst3.state();
    std::vector<uint8_t> otherMagic = good;
    otherMagic[0] = 'X';
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {1, 2, 3},
        otherMagic,
        std::vector<uint8_t>(good.begin(), good.begin() + 20),
        std::vector<uint8_t>(3 << 20, 0x51)};
    for (const std::vector<uint8_t>& state : bad) {
        EXPECT_EQ(V3_FALSE, vst3.setState(state)) << state.size() << " bytes";
        EXPECT_EQ(0.3f, static_cast<float>(vst3.parameter(kThreshold)));
    }
    EXPECT_EQ(V3_INVALID_ARG, component->set_state(vst3.component, nullptr));
    EXPECT_EQ(V3_INVALID_ARG, component->get_state(vst3.component, nullptr));
    v3_bus_info bus{};
    EXPECT_EQ(V3_INVALID_ARG, component->get_bus_info(vst3.component, V3_AUDIO, V3_INPUT, 1, &bus));
    EXPECT_EQ(V3_INVALID_ARG, component->get_bus_info(vst3.component, V3_EVENT, V3_INPUT, 0, &bus));
    EXPECT_EQ(V3_INVALID_ARG,
              component->get_bus_info(vst3.component, V3_AUDIO, V3_INPUT, 0, nullptr));

    // Bad process calls.
    EXPECT_EQ(V3_INVALID_ARG, processor->process(vst3.processor, nullptr));
    float* missing[2] = {buffers[0].data(), nullptr};
    EXPECT_EQ(V3_INVALID_ARG, vst3.process(in, missing, 256));
    EXPECT_EQ(V3_INVALID_ARG, vst3.process(in, out, -5));
    v3_process_data wide{};
    wide.symbolic_sample_size = V3_SAMPLE_64;
    wide.nframes = 16;
    EXPECT_EQ(V3_FALSE, processor->process(vst3.processor, &wide));

    // Still working: it processes and keeps its settings.
    ASSERT_EQ(V3_OK, vst3.process(in, out, 256));
    EXPECT_NE(5.0f, buffers[2][255]);
    EXPECT_EQ(0.3f, static_cast<float>(vst3.parameter(kThreshold)));
    EXPECT_EQ(V3_OK, vst3.setState(good));
}

// The VST 3 edition as the typed-text tables drive it: one instance per context, set up
// and switched on at its rate, the detection frequency set on the controller.
class Vst3Texts {
public:
    void enter(const TextContext& context) {
        if (vst3_ && context == current_) {
            return;
        }
        vst3_.reset(); // the old instance goes before the next loads the library again
        vst3_ = std::make_unique<vst3host::Instance>(QUESSA_VST3_LIBRARY);
        ASSERT_TRUE(vst3_->ok()) << vst3_->error;
        ASSERT_EQ(V3_OK, vst3_->setup(context.rate, 512));
        vst3_->switchOn();
        vst3_->setParameter(kFrequency,
                            table().parameter(kFrequency).toNormalized(context.frequency));
        current_ = context;
    }
    std::string show(int32_t index, float plain) const {
        const qvx::Parameter& p = table().parameter(index);
        int16_t text[128] = {};
        if (v3_cpp_obj(vst3_->controller)
                ->get_parameter_string_for_value(vst3_->controller, static_cast<v3_param_id>(index),
                                                 p.hostNormalized(p.toNormalized(plain)),
                                                 text) != V3_OK) {
            return "(no text)";
        }
        return utf8(text);
    }
    std::optional<float> read(int32_t index, const std::string& typed) const {
        int16_t text[128];
        utf16(typed.c_str(), text);
        double value = -1.0;
        if (v3_cpp_obj(vst3_->controller)
                ->get_parameter_value_for_string(vst3_->controller, static_cast<v3_param_id>(index),
                                                 text, &value) != V3_OK) {
            return std::nullopt;
        }
        const qvx::Parameter& p = table().parameter(index);
        return p.toPlain(p.hostNormalized(static_cast<float>(value)));
    }

private:
    std::unique_ptr<vst3host::Instance> vst3_;
    TextContext current_;
};

// What users type into a host's field (get_parameter_value_for_string): the de-esser's own
// units, in any locale; switches and lists by their names.
TEST(Vst3TypedText, WhatUsersTypeGivesTheValueItNames) {
    Vst3Texts vst3;
    inBothLocales([&] { checkTypedTexts(vst3); });
}

TEST(Vst3TypedText, ShownValuesReadBackAsTheyAreShown) {
    Vst3Texts vst3;
    inBothLocales([&] { checkShownValues(vst3); });
}

// Every writable parameter at 49 points over its range, at each context: each text shown
// reads back as a value that shows the same text, but for the two the reading changes on
// purpose.
TEST(Vst3TypedText, EveryShownTextOverTheRangeComesBack) {
    Vst3Texts vst3;
    checkEveryShownText(vst3, "VST 3", 49);
}

} // namespace
} // namespace quessa::testing
