// The bundle's Turtle files, read by lilv the way hosts read them, against the
// plug-in's live parameter and program tables: any drift between the generated
// description and the tables (a stale file, a generator mistake, a changed
// table) fails here. The preset URIs are pinned: they never change once released.
#include "Lv2Edition.h"
#include "deesser/Quessa.h"
#include "framework/Description.h"
#include "lv2/PortLayout.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <map>
#include <string>
#include <vector>

namespace quessa::testing {
namespace {

// The prefixes end in '#', so uri() and expectedUnit() make a whole URI by plain concatenation:
// kUnits with "db" added names LV2's decibel unit.
constexpr const char* kLv2 = "http://lv2plug.in/ns/lv2core#";
constexpr const char* kUnits = "http://lv2plug.in/ns/extensions/units#";
constexpr const char* kPset = "http://lv2plug.in/ns/ext/presets#";
constexpr const char* kPprop = "http://lv2plug.in/ns/ext/port-props#";
constexpr const char* kRdfs = "http://www.w3.org/2000/01/rdf-schema#";
constexpr const char* kMod = "http://moddevices.com/ns/mod#";

// Each test gets its own lilv world holding just the built bundle, so a copy of the plug-in
// installed elsewhere on the machine cannot answer in its place. The helpers read the description
// through `plugin` and `world`; `tables` is the expected side of the comparisons.
class Lv2Description : public ::testing::Test {
protected:
    // The plug-in belongs to the world and is not freed on its own. The assertion is fatal, and
    // GoogleTest skips a test's body after a fatal failure in SetUp, so the tests use `plugin`
    // without checking it for null.
    void SetUp() override {
        world = lilv_world_new();
        // The trailing slash matters: a bundle is named by its folder's URI, and relative names in
        // its Turtle files resolve against that.
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, QUESSA_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, "urn:orvenna:quessa");
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        ASSERT_NE(nullptr, plugin) << "lilv finds no urn:orvenna:quessa in " QUESSA_LV2_BUNDLE;
    }
    // Runs after a failed SetUp as well. Nodes refer to the world they were made in, so they have
    // to be freed before it.
    void TearDown() override {
        for (LilvNode* node : nodes_) {
            lilv_node_free(node);
        }
        lilv_world_free(world);
    }
    // A URI node freed with the world.
    const LilvNode* uri(const std::string& prefix, const char* name) {
        // The fixture keeps ownership, which lets callers write uri(...) inside an expression and
        // forget it. The vector stores pointers, so nodes handed out earlier stay valid when it
        // grows.
        nodes_.push_back(lilv_new_uri(world, (prefix + name).c_str()));
        return nodes_.back();
    }
    // The one value of subject's property, as text ("" when absent).
    std::string text(const LilvNode* subject, const LilvNode* property) {
        // lilv_world_get gives a node the caller must free, hence the copy into a string first;
        // freeing null does nothing. A missing statement reads as "" and so fails a comparison
        // with any non-empty text.
        LilvNode* value = lilv_world_get(world, subject, property, nullptr);
        std::string s = value != nullptr ? lilv_node_as_string(value) : "";
        lilv_node_free(value);
        return s;
    }
    // lilv answers null for an index past the last port, so tests that use fixed indices check the
    // number of ports first.
    const LilvPort* port(uint32_t index) { return lilv_plugin_get_port_by_index(plugin, index); }
    bool hasProperty(uint32_t index, const std::string& prefix, const char* name) {
        return lilv_port_has_property(plugin, port(index), uri(prefix, name));
    }

    // The plug-in's live tables, which the Turtle read through lilv has to match.
    const qvx::PluginDescription& tables = quessaDescription();
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;

private:
    // Nodes made by uri(), freed in TearDown.
    std::vector<LilvNode*> nodes_;
};

// Gives the URI of a unit LV2 defines: "st" becomes kUnits with "semitone12TET". Both an empty
// unit and an unlisted one give "", so the caller has to look at the table's unit itself to tell
// the two apart.
std::string expectedUnit(const std::string& unit) {
    const std::map<std::string, std::string> known = {
        {"dB", "db"}, {"Hz", "hz"}, {"ms", "ms"}, {"st", "semitone12TET"}};
    const auto it = known.find(unit);
    return it == known.end() ? "" : std::string(kUnits) + it->second;
}

TEST_F(Lv2Description, PluginIdentity) {
    // lilv hands out the name and the author's name as new nodes to free here, while the plug-in's
    // own URI and library URI stay lilv's and must not be freed.
    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_STREQ(tables.name, lilv_node_as_string(name));
    lilv_node_free(name);
    LilvNode* author = lilv_plugin_get_author_name(plugin);
    ASSERT_NE(nullptr, author);
    EXPECT_STREQ(tables.vendor, lilv_node_as_string(author));
    lilv_node_free(author);
    const LilvNode* self = lilv_plugin_get_uri(plugin);
    // Asks for this one statement instead of reading the type with text(), because a plug-in may
    // have several types and text() returns a single value.
    EXPECT_TRUE(lilv_world_ask(world, self,
                               uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#", "type"),
                               uri(kLv2, "DynamicsPlugin")));
    EXPECT_EQ(QUESSA_MINOR_VERSION, text(self, uri(kLv2, "minorVersion")));
    EXPECT_EQ(QUESSA_MICRO_VERSION, text(self, uri(kLv2, "microVersion")));
    // With nothing required, a host that offers no features can still make an instance, as
    // Lv2Edition does when its `features` is null.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_EQ(0u, lilv_nodes_size(required));
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_feature(plugin, uri(kLv2, "hardRTCapable")));
    // The description's library resolves to an absolute file URI, so it is compared with one built
    // from the bundle's path.
    LilvNode* binary = lilv_new_file_uri(world, nullptr, QUESSA_LV2_BUNDLE "/quessa.so");
    EXPECT_TRUE(lilv_node_equals(binary, lilv_plugin_get_library_uri(plugin)));
    lilv_node_free(binary);
}

// What pedalboard devices and distributions read: licence, description, brand and label
// within their display widths, the vendor's project, an even (stable) version, and a short
// name of at most 16 characters on every control port.
TEST_F(Lv2Description, WhatPedalboardsList) {
    // lilv reads the plug-in's data file on the first question about it.
    lilv_node_free(lilv_plugin_get_name(plugin));
    const LilvNode* self = lilv_plugin_get_uri(plugin);
    EXPECT_EQ("http://spdx.org/licenses/MIT",
              text(self, uri("http://usefulinc.com/ns/doap#", "license")));
    EXPECT_EQ(std::string(tables.summary), text(self, uri(kRdfs, "comment")));
    const std::string brand = text(self, uri(kMod, "brand"));
    const std::string label = text(self, uri(kMod, "label"));
    EXPECT_EQ("Orvenna", brand);
    EXPECT_EQ("Quessa", label);
    // The display limits stand apart from the exact names above: "Orvenna" uses 7 of 11 characters
    // and "Quessa" 6 of 16, and a new name would have to fit as well.
    EXPECT_LE(brand.size(), 11u);
    EXPECT_LE(label.size(), 16u);

    LilvNode* project = lilv_plugin_get_project(plugin);
    ASSERT_NE(nullptr, project);
    EXPECT_EQ(std::string(tables.vendor),
              text(project, uri("http://usefulinc.com/ns/doap#", "name")));
    lilv_node_free(project);

    // By LV2's convention an odd minor or micro version marks a development build, so 2.4 passes
    // and 2.5 does not. A missing version reads as "", on which std::stoi throws, and GoogleTest
    // reports that as a failure too.
    EXPECT_EQ(0, std::stoi(text(self, uri(kLv2, "minorVersion"))) % 2);
    EXPECT_EQ(0, std::stoi(text(self, uri(kLv2, "microVersion"))) % 2);

    const LilvNode* control = uri(kLv2, "ControlPort");
    // Outputs count too: in the released layout this covers ports 4 to 16, with the meters and the
    // latency among them.
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
        if (!lilv_port_is_a(plugin, port(i), control)) {
            continue;
        }
        LilvNodes* shortNames = lilv_port_get_value(plugin, port(i), uri(kLv2, "shortName"));
        // Fatal, because the next line takes the first node and needs one to be there. The text is
        // copied before the collection that owns the node is freed.
        ASSERT_EQ(1u, lilv_nodes_size(shortNames)) << "port " << i;
        const std::string shortName = lilv_node_as_string(lilv_nodes_get_first(shortNames));
        lilv_nodes_free(shortNames);
        EXPECT_FALSE(shortName.empty()) << "port " << i;
        EXPECT_LE(shortName.size(), 16u) << "port " << i;
    }
}

// Walks the ports by index and the parameter table by row, tied by row = port - 4: ports 4 to 13
// are the control inputs in rows 0 to 9, ports 14 and 15 the meters in rows 10 and 11. Reordering
// the table therefore fails here even when the Turtle is generated anew to match, if the test's
// fixed expectations, such as the power port, no longer hold.
TEST_F(Lv2Description, PortsFollowTheParameterTable) {
    ASSERT_EQ(ports::kNumPorts, lilv_plugin_get_num_ports(plugin));
    const LilvNode* audio = uri(kLv2, "AudioPort");
    const LilvNode* control = uri(kLv2, "ControlPort");
    const LilvNode* input = uri(kLv2, "InputPort");
    const LilvNode* output = uri(kLv2, "OutputPort");
    // Ports 0 and 1 are the audio inputs, 2 and 3 the outputs.
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_TRUE(lilv_port_is_a(plugin, port(c), audio)) << c;
        EXPECT_TRUE(lilv_port_is_a(plugin, port(c), c < 2 ? input : output)) << c;
    }
    // Stops before the latency port, which has no row in the parameter table and is checked in its
    // own test.
    for (uint32_t index = ports::kFirstControlInput; index < ports::kLatencyPort; ++index) {
        const auto i = static_cast<size_t>(index - ports::kFirstControlInput);
        const qvx::Parameter& p = tables.parameters[i];
        SCOPED_TRACE(std::string("parameter ") + p.name);
        const bool isInput = index < ports::kFirstMeter;
        const LilvPort* lp = port(index);
        EXPECT_TRUE(lilv_port_is_a(plugin, lp, control));
        EXPECT_TRUE(lilv_port_is_a(plugin, lp, isInput ? input : output));
        // The table's id is the port's LV2 symbol, the name by which presets refer to a port; the
        // preset test below relies on the same pairing.
        EXPECT_STREQ(p.id, lilv_node_as_string(lilv_port_get_symbol(plugin, lp)));
        LilvNode* name = lilv_port_get_name(plugin, lp);
        EXPECT_STREQ(p.name, lilv_node_as_string(name));
        lilv_node_free(name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, lp, &def, &min, &max);
        ASSERT_NE(nullptr, min);
        ASSERT_NE(nullptr, max);
        // Exact float equality: the decimal in the Turtle must read back as the very same float,
        // so a bound written with too few digits fails.
        EXPECT_EQ(p.minValue, lilv_node_as_float(min));
        EXPECT_EQ(p.maxValue, lilv_node_as_float(max));
        // Meters are outputs, so a default is demanded of the control inputs only.
        if (isInput) {
            ASSERT_NE(nullptr, def);
            EXPECT_EQ(p.defaultValue, lilv_node_as_float(def));
        }
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        const bool choice = p.kind == qvx::ParamKind::Choice;
        const bool toggle = p.kind == qvx::ParamKind::Boolean;
        // Each property is compared both ways, so one too many fails like one missing. A Choice
        // must be an enumeration and integer but not toggled, a Boolean toggled and integer but
        // not an enumeration, and another kind none of the three.
        EXPECT_EQ(p.logarithmic, hasProperty(index, kPprop, "logarithmic"));
        EXPECT_EQ(choice, hasProperty(index, kLv2, "enumeration"));
        EXPECT_EQ(choice || toggle, hasProperty(index, kLv2, "integer"));
        EXPECT_EQ(toggle, hasProperty(index, kLv2, "toggled"));

        // Turtle gives scale points no order, so they are sorted into a map by value. Choice k
        // must sit at value k: three choices mean points at 0, 1 and 2 with the table's labels. A
        // row with no choices must have no points.
        std::map<float, std::string> points;
        LilvScalePoints* scale = lilv_port_get_scale_points(plugin, lp);
        LILV_FOREACH(scale_points, it, scale) {
            const LilvScalePoint* point = lilv_scale_points_get(scale, it);
            points[lilv_node_as_float(lilv_scale_point_get_value(point))] =
                lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(scale);
        std::map<float, std::string> choices;
        for (int32_t k = 0; k < p.numChoices; ++k) {
            choices[static_cast<float>(k)] = p.choices[k];
        }
        EXPECT_EQ(choices, points);

        LilvNodes* units = lilv_port_get_value(plugin, lp, uri(kUnits, "unit"));
        const std::string want = expectedUnit(p.unit);
        // Three cases: no unit in the table means none in the Turtle; a unit in expectedUnit's
        // list must be LV2's own URI; another, such as "%", gets "" from expectedUnit and must be
        // a node that carries that symbol.
        if (p.unit[0] == '\0') {
            EXPECT_EQ(0u, lilv_nodes_size(units));
        } else {
            ASSERT_EQ(1u, lilv_nodes_size(units));
            const LilvNode* unit = lilv_nodes_get_first(units);
            if (!want.empty()) {
                EXPECT_EQ(want, lilv_node_as_string(unit));
            } else {
                // A unit LV2 does not define: described with its own symbol.
                EXPECT_EQ(std::string(p.unit), text(unit, uri(kUnits, "symbol")));
            }
        }
        // The unit node belongs to this collection, so it is freed only after the checks above.
        lilv_nodes_free(units);
    }
    // Power is the host's bypass.
    const LilvPort* power =
        lilv_plugin_get_port_by_designation(plugin, input, uri(kLv2, "enabled"));
    // The search names the input class, so an output with this designation would not do. In LV2
    // the enabled port is on while the plug-in processes, the opposite sense of a bypass switch.
    ASSERT_NE(nullptr, power);
    EXPECT_STREQ("power", lilv_node_as_string(lilv_port_get_symbol(plugin, power)));
}

// Hosts can find the latency port through lilv's latency query or by its designation; both ways
// have to lead to port 16.
TEST_F(Lv2Description, LatencyPort) {
    ASSERT_TRUE(lilv_plugin_has_latency(plugin));
    EXPECT_EQ(ports::kLatencyPort, lilv_plugin_get_latency_port_index(plugin));
    const LilvPort* designated =
        lilv_plugin_get_port_by_designation(plugin, uri(kLv2, "OutputPort"), uri(kLv2, "latency"));
    // Comparing pointers is enough, since lilv keeps one object for each port of a plug-in.
    EXPECT_EQ(port(ports::kLatencyPort), designated);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin, designated, &def, &min, &max);
    ASSERT_NE(nullptr, max);
    // The port's maximum is tied to the table's latency, so changing that latency without
    // generating the description again fails here.
    EXPECT_EQ(static_cast<float>(tables.latency), lilv_node_as_float(max));
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
}

TEST_F(Lv2Description, PresetsAreThePrograms) {
    // Written out here instead of read from the table, so renaming or reordering a program's slug
    // shows as a failure. Slug k belongs to program k and completes the preset's URI.
    const std::vector<std::string> slugs = {"default",        "vocal-ess",       "tight-hats",
                                            "crash-and-ride", "harsh-overheads", "drum-bus-air",
                                            "mix-bus"};
    // Fatal, because the loop below indexes the program table by this list's length.
    ASSERT_EQ(slugs.size(), static_cast<size_t>(tables.numPrograms));
    LilvNodes* presets = lilv_plugin_get_related(plugin, uri(kPset, "Preset"));
    EXPECT_EQ(slugs.size(), lilv_nodes_size(presets));
    lilv_nodes_free(presets);
    for (size_t k = 0; k < slugs.size(); ++k) {
        const qvx::Program& program = tables.programs[k];
        SCOPED_TRACE(program.name);
        const LilvNode* preset = uri(tables.lv2.presetUriPrefix, slugs[k].c_str());
        // lilv reads a preset's own data only on request, so this comes before the questions about
        // it. The call answers with the number of files loaded or a negative number on error, and
        // only the negative one fails here.
        ASSERT_EQ(0, lilv_world_load_resource(world, preset) < 0 ? 1 : 0);
        EXPECT_STREQ(program.slug, slugs[k].c_str());
        EXPECT_EQ(std::string(program.name), text(preset, uri(kRdfs, "label")));
        EXPECT_EQ("urn:orvenna:quessa", text(preset, uri(kLv2, "appliesTo")));
        std::map<std::string, float> values;
        // Each entry is a node with a symbol and a value. This local `ports` does not hide the
        // namespace in ports::kNumControlInputs below, because a name before '::' is looked up
        // among namespaces and types, not variables.
        LilvNodes* ports = lilv_world_find_nodes(world, preset, uri(kLv2, "port"), nullptr);
        LILV_FOREACH(nodes, it, ports) {
            const LilvNode* entry = lilv_nodes_get(ports, it);
            LilvNode* value = lilv_world_get(world, entry, uri(kPset, "value"), nullptr);
            ASSERT_NE(nullptr, value);
            values[text(entry, uri(kLv2, "symbol"))] = lilv_node_as_float(value);
            lilv_node_free(value);
        }
        lilv_nodes_free(ports);
        std::map<std::string, float> expected;
        // Whole maps are compared, so a preset must set exactly the ten control inputs: leaving
        // one out fails, and so does setting a meter or the latency.
        for (uint32_t i = 0; i < ports::kNumControlInputs; ++i) {
            expected[tables.parameters[i].id] = program.values[i];
        }
        EXPECT_EQ(expected, values);
    }
}

// The layout the LV2 host derives from the description (the one the benchmarks drive the
// edition in) is the released one, each control input carrying its parameter.
// Ardour looks for the inline display in the Turtle before it asks an instance: both plug-ins
// name its interface as extension data and queue_draw as an optional feature, never a
// required one.
TEST(Lv2InlineDisplayDescription, BothPluginsNameTheInterfaceAndTheOptionalFeature) {
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, QUESSA_LV2_BUNDLE "/");
    lilv_world_load_bundle(world, bundle);
    LilvNode* interface =
        lilv_new_uri(world, "http://harrisonconsoles.com/lv2/inlinedisplay#interface");
    LilvNode* queueDraw =
        lilv_new_uri(world, "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw");
    // The bundle holds two plug-ins, so this test looks each one up in a world of its own instead
    // of using the fixture, which knows only the first.
    for (const char* name : {"urn:orvenna:quessa", "urn:orvenna:quessa-mono"}) {
        SCOPED_TRACE(name);
        LilvNode* uri = lilv_new_uri(world, name);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        ASSERT_NE(nullptr, plugin);
        EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, interface));
        LilvNodes* optional = lilv_plugin_get_optional_features(plugin);
        // lilv compares nodes by value here, so a node made by the test matches the one read from
        // the Turtle.
        EXPECT_TRUE(lilv_nodes_contains(optional, queueDraw));
        lilv_nodes_free(optional);
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        EXPECT_FALSE(lilv_nodes_contains(required, queueDraw));
        lilv_nodes_free(required);
    }
    lilv_node_free(queueDraw);
    lilv_node_free(interface);
    lilv_node_free(bundle);
    lilv_world_free(world);
}

// Needs no bundle: the layout is worked out from the live table. Comparing the counts is enough,
// as Lv2Edition.h asserts at compile time that these same counts give the released port indices.
TEST(Lv2HostLayout, FromTheDescriptionIsTheReleasedOne) {
    const qvx::PluginDescription& d = quessaDescription();
    const lv2host::PortLayout layout = lv2host::layoutOf(d);
    EXPECT_EQ(ports::kNumAudioInputs, layout.audioInputs);
    EXPECT_EQ(ports::kNumAudioOutputs, layout.audioOutputs);
    EXPECT_EQ(ports::kNumControlInputs, layout.controlInputs);
    EXPECT_EQ(ports::kNumMeters, layout.meters);
    // Runs one step past the table at both ends. Rows 0 to 9 answer with their own index, while
    // -1, the meters' rows from 10 on and numParameters itself answer -1.
    for (int32_t i = -1; i <= d.numParameters; ++i) {
        const bool control = i >= 0 && i < static_cast<int32_t>(ports::kNumControlInputs);
        EXPECT_EQ(control ? i : -1, lv2host::controlInputOf(d, i)) << "parameter " << i;
    }
}

} // namespace
} // namespace quessa::testing
