// The CLAP edition as a host sees it: entry and factory, the descriptor, ports, the
// parameters against the plug-in's own table, texts both ways, latency and tail; and what
// it does with bad input: each is refused (false, an error status, or passed over) and
// the instance goes on working.
#include "ClapQuessa.h"
#include "deesser/Quessa.h"
#include "support/ToneBlock.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

// The plug-in's own description: its parameters and programs.
const qvx::PluginDescription& table() {
    return quessaDescription();
}

// Stereo buffers for one block, the input a bright tone (instead of ToneBlock's two).
struct Block : ToneBlock {
    // The phase runs on from block to block because position is kept between calls, so consecutive
    // blocks join without a jump. At 48 kHz, 0.9 radians per frame is 0.9 / 6.283 * 48000, about
    // 6.9 kHz. The right channel is the left one inverted.
    void fill() {
        for (uint32_t n = 0; n < kFrames; ++n, ++position) {
            in[0][n] = 0.5f * std::sin(0.9f * static_cast<float>(position));
            in[1][n] = -in[0][n];
        }
    }
};

// Walks one library handle through its whole life. It is opened directly and not through
// ClapQuessa, so the test itself decides when each init and deinit happens. The calls are counted:
// two inits, then get_factory has to answer until the second deinit.
TEST(ClapEntry, FactoryOnlyBetweenInitAndDeinit) {
    void* handle = dlopen(QUESSA_CLAP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    ASSERT_NE(nullptr, entry);
    EXPECT_TRUE(clap_version_is_compatible(entry->clap_version));
    // Loading the library is not enough: the factory must stay null until init has run.
    EXPECT_EQ(nullptr, entry->get_factory(CLAP_PLUGIN_FACTORY_ID)) << "before init";
    ASSERT_TRUE(entry->init(QUESSA_CLAP_LIBRARY));
    ASSERT_TRUE(entry->init(nullptr)); // a second user of the library
    // A factory the library does not have (its preset-discovery factory: clap_presets_test).
    EXPECT_EQ(nullptr, entry->get_factory("clap.plugin-invalidation-factory/draft0"));
    EXPECT_EQ(nullptr, entry->get_factory(nullptr));
    // The same id that gave null before init. Everything below down to the first deinit relies on
    // this pointer.
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(2u, factory->get_plugin_count(factory)); // Quessa, Quessa Mono
    // With two plug-ins the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(nullptr, factory->get_plugin_descriptor(factory, 2));
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("com.orvenna.quessa", d->id);
    EXPECT_STREQ("Quessa", d->name);
    EXPECT_STREQ("Orvenna", d->vendor);
    EXPECT_STREQ("1.2.2", d->version);
    std::vector<std::string> features;
    // The feature list ends with a null pointer. Copying it into strings makes the comparison
    // below go by content and order, not by address.
    for (const char* const* f = d->features; *f != nullptr; ++f) {
        features.emplace_back(*f);
    }
    EXPECT_EQ((std::vector<std::string>{"audio-effect", "stereo", "de-esser"}), features);

    // Only the version is set; every callback stays null. Creating and initialising an instance
    // must therefore get by without calling back into the host.
    clap_host_t host{};
    host.clap_version = CLAP_VERSION;
    EXPECT_EQ(nullptr, factory->create_plugin(factory, &host, "com.orvenna.other"));
    EXPECT_EQ(nullptr, factory->create_plugin(factory, &host, nullptr));
    EXPECT_EQ(nullptr, factory->create_plugin(factory, nullptr, d->id));
    clap_host_t old = host;
    // CLAP counts versions before 1.0.0 as incompatible. The rest of the host is the same as the
    // one accepted below, so the version alone decides the refusal.
    old.clap_version = {0, 9, 0};
    EXPECT_EQ(nullptr, factory->create_plugin(factory, &old, d->id));
    const clap_plugin_t* plugin = factory->create_plugin(factory, &host, d->id);
    ASSERT_NE(nullptr, plugin) << "a host without extensions";
    EXPECT_TRUE(plugin->init(plugin));
    // Compares addresses: the instance has to point at the very descriptor the factory handed out,
    // not at an equal copy.
    EXPECT_EQ(d, plugin->desc);
    // The instance goes before the deinit calls and dlclose, because its functions live in the
    // library.
    plugin->destroy(plugin);

    // Two inits are open here. This call leaves one, so the factory is still there; the next
    // leaves none, and get_factory goes back to null.
    entry->deinit();
    EXPECT_NE(nullptr, entry->get_factory(CLAP_PLUGIN_FACTORY_ID)) << "one user left";
    entry->deinit();
    EXPECT_EQ(nullptr, entry->get_factory(CLAP_PLUGIN_FACTORY_ID)) << "after the last deinit";
    entry->deinit(); // one too many changes nothing
    dlclose(handle);
}

TEST(ClapEdition, OneStereoMainPortEachWayLatencyAndTail) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(
        clap.instance->extension(CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE(nullptr, ports);
    const clap_plugin_t* p = clap.instance->plugin();
    // Both directions are held to the same expectations: one port at index 0, nothing at index 1,
    // and a refusal when there is nowhere to write the info.
    for (bool input : {true, false}) {
        ASSERT_EQ(1u, ports->count(p, input));
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(p, 0, input, &info));
        EXPECT_EQ(2u, info.channel_count);
        EXPECT_STREQ(CLAP_PORT_STEREO, info.port_type);
        EXPECT_EQ(static_cast<uint32_t>(CLAP_AUDIO_PORT_IS_MAIN), info.flags);
        // in_place_pair names the port of the opposite direction that may share its buffer. As it
        // equals the port's own id, input and output must use the same id, and a host may process
        // in place.
        EXPECT_EQ(info.id, info.in_place_pair);
        EXPECT_FALSE(ports->get(p, 1, input, &info));
        EXPECT_FALSE(ports->get(p, 0, input, nullptr));
    }
    // Both are counted in frames and read here on an instance that was not activated, so no sample
    // rate has been given yet.
    EXPECT_EQ(40u, clap.instance->latency());
    EXPECT_EQ(40u, clap.instance->tail());
    EXPECT_EQ(nullptr, clap.instance->extension("clap.gui"));
    EXPECT_EQ(nullptr, clap.instance->extension(nullptr));
}

// Compares what the host is told with the plug-in's own table, parameter by parameter. Changing a
// range, kind, role or default in the table needs no edit here, but a CLAP layer that reports
// something else fails.
TEST(ClapEdition, ParametersAreThePluginsTableInPlainUnits) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    const qvx::Parameter* parameters = table().parameters;
    const auto count = static_cast<uint32_t>(table().numParameters);
    // Has to stop the test on a mismatch, since the loop uses this one count to index both the
    // table and the host's list.
    ASSERT_EQ(count, clap.instance->parameterCount());
    for (uint32_t i = 0; i < count; ++i) {
        const qvx::Parameter& want = parameters[i];
        SCOPED_TRACE(want.name);
        const auto info = clap.instance->parameterInfo(i);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(i, info->id) << "the id is the index, which never changes";
        EXPECT_STREQ(want.name, info->name);
        // A host hands the cookie back with its value events. With a null cookie, the parameter
        // has to be found by its id.
        EXPECT_EQ(nullptr, info->cookie);
        // Widening a float to double is exact, so the limits can be compared without a tolerance.
        EXPECT_EQ(static_cast<double>(want.minValue), info->min_value);
        EXPECT_EQ(static_cast<double>(want.maxValue), info->max_value);
        // Everything that is not continuous counts as stepped, switches and lists alike.
        const bool stepped = want.kind != qvx::ParamKind::Continuous;
        EXPECT_EQ(stepped, (info->flags & CLAP_PARAM_IS_STEPPED) != 0);
        const bool bypass = want.role == qvx::ParamRole::Bypass;
        const bool meter = want.role == qvx::ParamRole::Meter;
        EXPECT_EQ(bypass, (info->flags & CLAP_PARAM_IS_BYPASS) != 0);
        EXPECT_EQ(meter, (info->flags & CLAP_PARAM_IS_READONLY) != 0);
        // Meters are the one role a host may not automate; the bypass switch stays automatable.
        EXPECT_EQ(!meter, (info->flags & CLAP_PARAM_IS_AUTOMATABLE) != 0);
        // No parameter offers modulation, which is why a modulation event is passed over in
        // EventsItCannotTakeArePassedOver.
        EXPECT_EQ(0u, info->flags & CLAP_PARAM_IS_MODULATABLE);
        const double plainDefault = want.defaultValue;
        // CLAP's bypass is the plain switch turned round: a plain default of 1 must be reported as
        // 0, and a plain 0 as 1.
        EXPECT_EQ(bypass ? 1.0 - plainDefault : plainDefault, info->default_value);
        // Through the plug-in's mapping into its value cell and back.
        EXPECT_FLOAT_EQ(info->default_value, *clap.instance->value(i)) << "starts at its default";
    }
    // The loop would still pass if a role were lost from the table, as it takes its expectations
    // from there. These three lines tie the roles to particular parameters.
    EXPECT_TRUE(clap.instance->parameterInfo(kPower)->flags & CLAP_PARAM_IS_BYPASS);
    EXPECT_TRUE(clap.instance->parameterInfo(kGainRed)->flags & CLAP_PARAM_IS_READONLY);
    EXPECT_TRUE(clap.instance->parameterInfo(kDetector)->flags & CLAP_PARAM_IS_READONLY);
    // The first index past the end, then the largest one, which would turn into -1 if it were
    // converted to a signed 32-bit index.
    EXPECT_FALSE(clap.instance->parameterInfo(count));
    EXPECT_FALSE(clap.instance->parameterInfo(UINT32_MAX));
}

TEST(ClapEdition, ValueTextsBothWays) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    // The values are in CLAP's sense, so for kPower 0 is shown as "On" and 1 as "Off".
    struct Shown {
        int32_t index;
        double clapValue;
        const char* text;
    };
    // Some rows are edge cases. A frequency of 1e9 has to show the top of the range, and 1.9 the
    // name of step 1. The meter's 3.25 is shown negated; it is exact in binary and thus a tie at
    // one decimal, and the expected text has the even digit, 3.2.
    const Shown shown[] = {
        {kOutput, 5.5, "+5.5 dB"},     {kFrequency, 7000.0, "7.0 kHz"},
        {kFrequency, 1e9, "14.0 kHz"}, {kThreshold, -24.0, "-24.0 dB"},
        {kShape, 0.0, "Bell"},         {kShape, 1.9, "Shelf"},
        {kListen, 2.0, "Detector"},    {kRelease, 133.0, "133 ms"},
        {kWidth, 2.5, "Q 2.50"},       {kCutOffset, 0.0, "Follow"},
        {kPower, 0.0, "On"},           {kPower, 1.0, "Off"},
        {kGainRed, 3.25, "-3.2"},      {kDetector, -60.0, "-INF"},
    };
    // The fallback text makes a refusal show up as a readable mismatch instead of an access to an
    // empty result.
    for (const Shown& s : shown) {
        EXPECT_EQ(s.text, clap.instance->valueText(s.index, s.clapValue).value_or("(refused)"))
            << "parameter " << s.index << " at " << s.clapValue;
    }
    struct Typed {
        int32_t index;
        const char* text;
        double clapValue; // NaN: refused
    };
    // NaN can mark refusal because no row expects it as a value. It equals nothing, itself
    // included, so the loop has to find it with isnan; and where a value was expected, a refused
    // text becomes NaN and fails the comparison.
    const double refused = std::numeric_limits<double>::quiet_NaN();
    // Numbers are taken with or without the unit and with a decimal comma. Step names must match
    // in case, and kShape does not take a step's number, whereas kPower does take "0": plain 0 is
    // off, which is 1 as CLAP's bypass. The text "nan" must not get through as a number.
    const Typed typed[] = {
        {kThreshold, "-30.5", -30.5}, {kThreshold, "-30,5 dB", -30.5},
        {kFrequency, "7000", 7000.0}, {kThreshold, "loud", refused},
        {kShape, "Shelf", 1.0},       {kShape, "shelf", refused},
        {kShape, "1", refused},       {kListen, "Delta", 1.0},
        {kPower, "Off", 1.0},         {kPower, "On", 0.0},
        {kPower, "0", 1.0},           {kThreshold, "nan", refused},
    };
    for (const Typed& t : typed) {
        const auto value = clap.instance->textValue(t.index, t.text);
        if (std::isnan(t.clapValue)) {
            EXPECT_FALSE(value.has_value()) << t.text;
        } else {
            EXPECT_EQ(t.clapValue, value.value_or(refused)) << t.text;
        }
    }
    // Unknown ids, null pointers and a buffer of one byte.
    const auto* params =
        static_cast<const clap_plugin_params_t*>(clap.instance->extension(CLAP_EXT_PARAMS));
    const clap_plugin_t* p = clap.instance->plugin();
    // Filled with x, so a missing terminator or a text that was not written would show in the
    // comparisons below.
    char text[8] = "xxxxxxx";
    double value = 0.0;
    EXPECT_FALSE(params->value_to_text(p, 12, 0.0, text, sizeof text));
    EXPECT_FALSE(params->value_to_text(p, kOutput, 0.0, nullptr, 8));
    // A size of 0 leaves no room even for the terminator and is refused. A size of 1 is accepted
    // further down and gives an empty text.
    EXPECT_FALSE(params->value_to_text(p, kOutput, 0.0, text, 0));
    // Four bytes hold three characters and the terminator, so "7.0 kHz" is cut to "7.0". A cut
    // text still counts as success.
    EXPECT_TRUE(params->value_to_text(p, kFrequency, 7000.0, text, 4));
    EXPECT_STREQ("7.0", text);
    EXPECT_TRUE(params->value_to_text(p, kFrequency, 7000.0, text, 1));
    EXPECT_STREQ("", text);
    EXPECT_FALSE(params->text_to_value(p, 12, "1", &value));
    EXPECT_FALSE(params->text_to_value(p, kOutput, nullptr, &value));
    EXPECT_FALSE(params->text_to_value(p, kOutput, "1", nullptr));
    EXPECT_FALSE(params->get_value(p, 12, &value));
    EXPECT_FALSE(params->get_value(p, UINT32_MAX, &value));
    EXPECT_FALSE(params->get_value(p, kOutput, nullptr));
    EXPECT_FALSE(params->get_info(p, 0, nullptr));
    // Without a plug-in there is no way to report an error from count, so the answer must be zero
    // parameters.
    EXPECT_EQ(0u, params->count(nullptr));
    EXPECT_FALSE(params->get_value(nullptr, kOutput, &value));
}

// Host events that are no value this plug-in takes: passed over, the instance unchanged.
TEST(ClapEdition, EventsItCannotTakeArePassedOver) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    ASSERT_TRUE(clap.activate(48000.0));
    Block b;
    // The values before the block, to tell afterwards which parameter an event has moved.
    std::vector<double> before;
    for (uint32_t i = 0; i < 10; ++i) {
        before.push_back(*clap.instance->value(i));
    }
    clap.events.addValue(12, 1.0);                                              // no such id
    clap.events.addValue(UINT32_MAX, 1.0);                                      // nor this
    clap.events.addValue(kThreshold, std::numeric_limits<double>::quiet_NaN()); // no number
    // The base of three events that are each wrong in one way. This one has a valid type, size and
    // id but a foreign event space. Had it been taken, the threshold would read -50.
    clap_event_param_value_t foreign{};
    foreign.header.size = sizeof foreign;
    foreign.header.space_id = 7; // another event space
    foreign.header.type = CLAP_EVENT_PARAM_VALUE;
    foreign.param_id = kThreshold;
    foreign.value = -50.0;
    clap.events.add(&foreign.header);
    clap_event_param_value_t shortEvent = foreign;
    // Back in the core space, so that the size is the only thing wrong. The size must be checked
    // before the id and value are read, since a header alone does not contain them.
    shortEvent.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    shortEvent.header.size = sizeof(clap_event_header_t); // too short for a value
    clap.events.add(&shortEvent.header);
    clap_event_param_value_t modulation = foreign;
    // Correct in space and size; only the type differs, a modulation instead of a value.
    modulation.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    modulation.header.type = CLAP_EVENT_PARAM_MOD;
    clap.events.add(&modulation.header);
    clap.events.addValue(kGainRed, 9.0);        // a meter: read-only
    clap.events.addValue(kOutput, 3.0, 100000); // beyond the block: on its last frame
    b.fill();
    ASSERT_EQ(CLAP_PROCESS_CONTINUE, clap.process(b.inputs, b.outputs, Block::kFrames));
    for (uint32_t i = 0; i < 10; ++i) {
        // Only kOutput may have moved. Its event lies past the end of the block but is still a
        // valid setting, so it has to arrive and not be dropped like the others.
        EXPECT_EQ(i == kOutput ? 3.0 : before[i], *clap.instance->value(i)) << "parameter " << i;
    }
    // The block's audio may move the meter, so it cannot be compared with an earlier value. It
    // only must not show the 9 that was sent.
    EXPECT_NE(9.0, *clap.instance->value(kGainRed));
}

// Bad lifecycles and buffers: refused, and the next good call works.
TEST(ClapEdition, RefusesBadLifecyclesAndPortConfigurations) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    const clap_plugin_t* p = clap.instance->plugin();
    Block b;
    b.fill();
    EXPECT_EQ(CLAP_PROCESS_ERROR, clap.process(b.inputs, b.outputs, Block::kFrames))
        << "before activate";
    EXPECT_FALSE(p->start_processing(p)) << "before activate";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each call has one bad argument. NaN needs a case of its own: it fails every comparison, so a
    // test for rate <= 0 alone would let it pass.
    EXPECT_FALSE(p->activate(p, 0.0, 1, 512));
    EXPECT_FALSE(p->activate(p, -48000.0, 1, 512));
    EXPECT_FALSE(p->activate(p, nan, 1, 512));
    EXPECT_FALSE(p->activate(p, std::numeric_limits<double>::infinity(), 1, 512));
    EXPECT_FALSE(p->activate(p, 48000.0, 0, 0));
    EXPECT_FALSE(p->activate(nullptr, 48000.0, 1, 512));
    // Succeeds only if the refused attempts above left the instance inactive.
    ASSERT_TRUE(clap.activate(48000.0, 512));
    // The arguments are good here; the refusal comes from the state, as a second activate needs a
    // deactivate first.
    EXPECT_FALSE(p->activate(p, 44100.0, 1, 512)) << "already active";
    EXPECT_EQ(CLAP_PROCESS_ERROR, p->process(p, nullptr));
    EXPECT_EQ(CLAP_PROCESS_ERROR, p->process(nullptr, nullptr));

    // One wrong block layout. Each row differs from the good layout, one port each way with two
    // channels, in a single point, so a failure names the missing check.
    struct Config {
        const char* name;
        uint32_t inputCount;
        uint32_t outputCount;
        uint32_t inputChannels;
        uint32_t outputChannels;
        bool nullData;
        bool nullChannel;
    };
    const Config configs[] = {
        {"no input port", 0, 1, 2, 2, false, false},
        {"two input ports", 2, 1, 2, 2, false, false},
        {"no output port", 1, 0, 2, 2, false, false},
        {"mono input", 1, 1, 1, 2, false, false},
        {"three output channels", 1, 1, 2, 3, false, false},
        {"no 32-bit buffers", 1, 1, 2, 2, true, false},
        {"a missing channel", 1, 1, 2, 2, false, true},
    };
    for (const Config& config : configs) {
        SCOPED_TRACE(config.name);
        // The first channel is valid and the second null, so looking at the first pointer alone
        // would not reveal the gap.
        float* missing[2] = {b.in[0].data(), nullptr};
        // Two buffers each way, so the row with two input ports points at real entries and is
        // refused for its count.
        clap_audio_buffer_t in[2] = {};
        clap_audio_buffer_t out[2] = {};
        for (int k = 0; k < 2; ++k) {
            in[k].data32 = config.nullData ? nullptr : (config.nullChannel ? missing : b.inputs);
            in[k].channel_count = config.inputChannels;
            out[k].data32 = config.nullData ? nullptr : b.outputs;
            out[k].channel_count = config.outputChannels;
        }
        clap_process_t block{};
        block.frames_count = Block::kFrames;
        block.audio_inputs = in;
        block.audio_outputs = out;
        block.audio_inputs_count = config.inputCount;
        block.audio_outputs_count = config.outputCount;
        // The mark is ten times the tone's peak of 0.5. Finding it untouched shows that the block
        // was refused before any output was written.
        b.out[0].assign(Block::kFrames, 5.0f);
        EXPECT_EQ(CLAP_PROCESS_ERROR, p->process(p, &block));
        EXPECT_EQ(5.0f, b.out[0][0]) << "nothing written";
    }
    // Null event lists and a block of zero frames are fine.
    clap_audio_buffer_t in{};
    in.data32 = b.inputs;
    in.channel_count = 2;
    clap_audio_buffer_t out{};
    out.data32 = b.outputs;
    out.channel_count = 2;
    // The event lists are left null by the zero initialisation, which stands for a host that has
    // no events to send and takes none.
    clap_process_t block{};
    block.frames_count = Block::kFrames;
    block.audio_inputs = &in;
    block.audio_outputs = &out;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    EXPECT_EQ(CLAP_PROCESS_CONTINUE, p->process(p, &block));
    // The instance keeps working: a good block writes the processed signal.
    for (int k = 0; k < 40; ++k) {
        b.fill();
        ASSERT_EQ(CLAP_PROCESS_CONTINUE, clap.process(b.inputs, b.outputs, Block::kFrames));
    }
    EXPECT_NE(0.0f, b.out[0][Block::kFrames - 1]);
    // -60 is the detector's floor, shown as "-INF". A reading above it means that the audio has
    // really been measured.
    EXPECT_GT(clap.plain(kDetector), -60.0);

    // Deactivated: process refused again; activated anew at another rate: works.
    clap.instance->deactivate();
    EXPECT_EQ(CLAP_PROCESS_ERROR, clap.process(b.inputs, b.outputs, Block::kFrames));
    // Announces at most 64 frames, so that the block that follows breaks the promise. It must be
    // processed all the same, not refused.
    ASSERT_TRUE(clap.activate(96000.0, 64));
    b.fill();
    EXPECT_EQ(CLAP_PROCESS_CONTINUE, clap.process(b.inputs, b.outputs, Block::kFrames))
        << "a block longer than announced";
}

// Values in a flush or in a block of zero frames take effect without audio; the meters go
// out again after a reset.
TEST(ClapEdition, ValuesWithoutAudioAndMetersAfterReset) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    // Kept apart from clap.out, so that the count checked after the empty block covers only what
    // process sent.
    claphost::OutputEvents out;
    clap.set(kThreshold, -33.0);
    clap.instance->flush(clap.events, out); // inactive
    // flush is called on the instance directly, without the clearing that ClapQuessa::process
    // does. Left in the queue, the setting would be sent a second time with the next call.
    clap.events.clear();
    EXPECT_EQ(-33.0, *clap.instance->value(kThreshold));
    ASSERT_TRUE(clap.activate(48000.0));
    clap.set(kPower, 0.0);
    clap.instance->flush(clap.events, out); // active, not in a block
    clap.events.clear();
    // Plain 0 was turned into 1 + 0 - 0 = 1 by clapValue, and value reads back in CLAP's sense.
    EXPECT_EQ(1.0, *clap.instance->value(kPower)) << "bypassed";
    Block b;
    clap.set(kRange, 4.0);
    EXPECT_EQ(CLAP_PROCESS_CONTINUE, clap.process(b.inputs, b.outputs, 0));
    EXPECT_EQ(4.0, *clap.instance->value(kRange));
    EXPECT_EQ(0u, clap.out.count()) << "no meter without a block";
    const auto* params =
        static_cast<const clap_plugin_params_t*>(clap.instance->extension(CLAP_EXT_PARAMS));
    params->flush(clap.instance->plugin(), nullptr, nullptr);

    b.fill();
    clap.process(b.inputs, b.outputs, Block::kFrames);
    EXPECT_EQ(2u, clap.out.count()) << "both meters after the first block";
    for (uint32_t i = 0; i < clap.out.count(); ++i) {
        const clap_event_param_value_t& e = clap.out.value(i);
        EXPECT_TRUE(e.param_id == kGainRed || e.param_id == kDetector);
        // Meter values describe the block as a whole and carry the time of its last frame, the
        // highest offset that still lies inside it.
        EXPECT_EQ(Block::kFrames - 1, e.header.time);
        // Tells the host not to record the meter's movement as automation.
        EXPECT_EQ(static_cast<uint32_t>(CLAP_EVENT_DONT_RECORD), e.header.flags);
        EXPECT_EQ(*clap.instance->value(e.param_id), e.value);
    }
    clap.process(b.inputs, b.outputs, Block::kFrames); // unchanged meters: nothing sent
    EXPECT_EQ(0u, clap.out.count());
    // After a reset both meters are due again, even where their values equal the ones sent before.
    clap.instance->reset();
    clap.process(b.inputs, b.outputs, Block::kFrames);
    EXPECT_EQ(2u, clap.out.count()) << "sent again after a reset";
}

// ---- State ---------------------------------------------------------------------------------

struct FailingStreams {
    // A negative count is CLAP's sign for a failed read, unlike 0, which means the end of the
    // stream.
    static int64_t failRead(const clap_istream_t*, void*, uint64_t) { return -1; }
    // Fills whatever is asked for and does not report an end. Loading must stop at a size limit of
    // its own, or it would read forever.
    static int64_t endless(const clap_istream_t*, void* buffer, uint64_t size) {
        std::memset(buffer, 'Q', size);
        return static_cast<int64_t>(size);
    }
    // Claims one byte more than was asked for. The reader has to compare the count with its
    // request before it moves on by it.
    static int64_t tooMuch(const clap_istream_t*, void*, uint64_t size) {
        return static_cast<int64_t>(size) + 1;
    }
    static int64_t failWrite(const clap_ostream_t*, const void*, uint64_t) { return -1; }
    // Neither an error nor progress: a save that simply repeats until all bytes are taken would
    // hang on this.
    static int64_t noProgress(const clap_ostream_t*, const void*, uint64_t) { return 0; }
    // Takes one byte per call, whatever is offered. The writer must go on from the returned count,
    // not from the size it passed.
    static int64_t byteByByte(const clap_ostream_t* stream, const void* buffer, uint64_t) {
        static_cast<std::vector<uint8_t>*>(stream->ctx)
            ->push_back(*static_cast<const uint8_t*>(buffer));
        return 1;
    }
};

TEST(ClapState, RefusesWhatIsNotItsStateAndKeepsWorking) {
    ClapQuessa clap;
    ASSERT_TRUE(clap.ok()) << clap.error;
    ASSERT_TRUE(clap.activate(48000.0));
    // Sent with the block below, so the saved state contains it and later checks can recognise it.
    clap.set(kThreshold, -41.0);
    Block b;
    b.fill();
    clap.process(b.inputs, b.outputs, Block::kFrames);
    const std::vector<uint8_t> good = *clap.instance->saveState();
    // 12 bytes are the header alone: magic, version and entry count, four bytes each.
    ASSERT_GT(good.size(), 12u);
    EXPECT_EQ(0, std::memcmp(good.data(), "QVXP", 4));

    // A complete state except for the four magic bytes, so nothing but these can be the reason for
    // refusing it.
    std::vector<uint8_t> otherPlugin(good);
    std::memcpy(otherPlugin.data(), "ZAMx", 4);
    // One byte short of the 12-byte header. The magic is intact, so here the size check must
    // refuse.
    std::vector<uint8_t> truncatedHeader(good.begin(), good.begin() + 11);
    // 13 characters, long enough to pass the size check, so the text is refused by its first four
    // bytes.
    std::vector<uint8_t> text = {'<', '?', 'x', 'm', 'l', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n'};
    const std::vector<uint8_t>* refusedStates[] = {&otherPlugin, &truncatedHeader, &text};
    for (const auto* state : refusedStates) {
        EXPECT_FALSE(clap.instance->loadState(*state));
        // Plugin::loadState checks size and magic before it stores the first value, so these
        // refusals cannot leave a half-loaded state.
        EXPECT_EQ(-41.0, *clap.instance->value(kThreshold));
    }
    EXPECT_FALSE(clap.instance->loadState({})) << "an empty stream";

    const auto* ext =
        static_cast<const clap_plugin_state_t*>(clap.instance->extension(CLAP_EXT_STATE));
    const clap_plugin_t* p = clap.instance->plugin();
    const clap_istream_t failing = {nullptr, &FailingStreams::failRead};
    const clap_istream_t endless = {nullptr, &FailingStreams::endless};
    const clap_istream_t tooMuch = {nullptr, &FailingStreams::tooMuch};
    EXPECT_FALSE(ext->load(p, &failing));
    EXPECT_FALSE(ext->load(p, &endless)) << "no state of this plug-in is that long";
    EXPECT_FALSE(ext->load(p, &tooMuch));
    EXPECT_FALSE(ext->load(p, nullptr));
    EXPECT_FALSE(ext->load(nullptr, &failing));
    const clap_ostream_t failWrite = {nullptr, &FailingStreams::failWrite};
    const clap_ostream_t noProgress = {nullptr, &FailingStreams::noProgress};
    EXPECT_FALSE(ext->save(p, &failWrite));
    EXPECT_FALSE(ext->save(p, &noProgress));
    EXPECT_FALSE(ext->save(p, nullptr));
    std::vector<uint8_t> slow;
    const clap_ostream_t byteByByte = {&slow, &FailingStreams::byteByByte};
    ASSERT_TRUE(ext->save(p, &byteByByte));
    // Meters are saved along with the settings, so the two states can only match byte for byte
    // because no block runs between the two saves.
    EXPECT_EQ(good, slow) << "a stream that takes one byte at a time gets all of them";

    // Still working: the good state loads, and blocks run.
    clap.set(kThreshold, -20.0);
    // Moves the threshold away from -41 first; otherwise the check after loading would pass even
    // if the load did nothing.
    clap.process(b.inputs, b.outputs, Block::kFrames);
    ASSERT_TRUE(clap.instance->loadState(good, 1));
    // The stored normalized value is kept when it maps back to within (41 + 1) * 0.0001 = 0.0042
    // of the stored plain value. The cell then gets exactly what was saved, so the comparison
    // needs no tolerance.
    EXPECT_EQ(-41.0, *clap.instance->value(kThreshold));
    for (int k = 0; k < 20; ++k) {
        b.fill();
        ASSERT_EQ(CLAP_PROCESS_CONTINUE, clap.process(b.inputs, b.outputs, Block::kFrames));
    }
    EXPECT_GT(clap.plain(kDetector), -60.0);
}

} // namespace
} // namespace quessa::testing
