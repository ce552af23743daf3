// Writes the LV2 bundle's Turtle files from the plug-in's own tables: its
// parameters give the control ports, its programs the presets. Runs on the
// build machine at build time; the tables are the same on every architecture.
// Usage: quessa_lv2_ttl OUTPUT_DIR MINOR_VERSION MICRO_VERSION
#include "formats/lv2/Ports.h"
#include "framework/Plugin.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qvx::lv2 {
namespace {

// The shortest decimal text that reads back as the same float, always with a
// point (a Turtle decimal, never an integer or a double literal).
std::string decimal(float value) {
    char text[64] = {};
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            break;
        }
    }
    // Trailing zeros beyond the first decimal say nothing.
    std::string s(text);
    while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.') {
        s.pop_back();
    }
    return s;
}

std::string integer(float value) {
    return std::to_string(static_cast<long>(value));
}

// A Turtle string literal.
std::string quoted(const std::string& text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
        }
        s += c;
    }
    return s + "\"";
}

// A preset's URI word: its program name in lower case, "&" read as "and", every
// other run of non-alphanumeric characters one hyphen.
std::string slug(const std::string& name) {
    std::string s;
    bool gap = false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0) {
            if (gap && !s.empty()) {
                s += '-';
            }
            gap = false;
            s += static_cast<char>(std::tolower(u));
        } else if (c == '&') {
            s += s.empty() ? "and" : "-and";
            gap = true;
        } else {
            gap = true;
        }
    }
    return s;
}

// The LV2 unit of a framework unit label; empty when LV2 has none.
std::string lv2Unit(const std::string& unit) {
    if (unit == "dB") {
        return "units:db";
    }
    if (unit == "Hz") {
        return "units:hz";
    }
    if (unit == "ms") {
        return "units:ms";
    }
    if (unit == "st") {
        return "units:semitone12TET";
    }
    return std::string();
}

std::string unitLines(const Parameter& p) {
    if (p.unit.empty()) {
        return std::string();
    }
    const std::string known = lv2Unit(p.unit);
    if (!known.empty()) {
        return "        units:unit " + known + " ;\n";
    }
    const std::string render = "%." + std::to_string(p.precision) + "f " + p.unit;
    return "        units:unit [\n"
           "            a units:Unit ;\n"
           "            rdfs:label " +
           quoted(p.unit) +
           " ;\n"
           "            units:symbol " +
           quoted(p.unit) +
           " ;\n"
           "            units:render " +
           quoted(render) +
           "\n"
           "        ] ;\n";
}

std::string rangeLines(const Parameter& p, bool withDefault) {
    const bool whole =
        p.kind == ParamKind::Choice || p.kind == ParamKind::Boolean || p.kind == ParamKind::Integer;
    const auto number = [whole](float v) { return whole ? integer(v) : decimal(v); };
    std::string s;
    if (withDefault) {
        s += "        lv2:default " + number(p.defaultValue) + " ;\n";
    }
    s += "        lv2:minimum " + number(p.minValue) + " ;\n";
    s += "        lv2:maximum " + number(p.maxValue) + " ;\n";
    return s;
}

// Drops the " ;\n" after the last property of a port.
void endStatement(std::string& s) {
    s.resize(s.size() - 3);
}

std::string portHead(const char* kinds, uint32_t index, const std::string& symbol,
                     const std::string& name) {
    return "    [\n"
           "        a " +
           std::string(kinds) +
           " ;\n"
           "        lv2:index " +
           std::to_string(index) +
           " ;\n"
           "        lv2:symbol " +
           quoted(symbol) +
           " ;\n"
           "        lv2:name " +
           quoted(name) + " ;\n";
}

std::string controlInput(const Parameter& p, uint32_t index) {
    std::string s = portHead("lv2:InputPort, lv2:ControlPort", index, p.id, p.name);
    s += rangeLines(p, true);
    switch (p.kind) {
    case ParamKind::Choice:
        s += "        lv2:portProperty lv2:integer, lv2:enumeration ;\n";
        for (size_t k = 0; k < p.choices.size(); ++k) {
            s += "        lv2:scalePoint [ rdfs:label " + quoted(p.choices[k]) + " ; rdf:value " +
                 std::to_string(k) + " ] ;\n";
        }
        break;
    case ParamKind::Boolean:
        s += "        lv2:portProperty lv2:toggled, lv2:integer ;\n";
        if (p.id == "power") {
            s += "        lv2:designation lv2:enabled ;\n";
        }
        break;
    case ParamKind::Integer:
        s += "        lv2:portProperty lv2:integer ;\n";
        break;
    case ParamKind::Continuous:
        if (p.logarithmic && p.minValue > 0.0f && p.maxValue > 0.0f) {
            s += "        lv2:portProperty pprop:logarithmic ;\n";
        }
        break;
    }
    if (!p.automatable) {
        s += "        lv2:portProperty pprop:notAutomatic ;\n";
    }
    s += unitLines(p);
    endStatement(s);
    return s + "\n    ]";
}

std::string meterOutput(const Parameter& p, uint32_t index) {
    std::string s = portHead("lv2:OutputPort, lv2:ControlPort", index, p.id, p.name);
    s += rangeLines(p, false);
    s += unitLines(p);
    endStatement(s);
    return s + "\n    ]";
}

std::string latencyOutput(const Plugin& plugin, uint32_t index) {
    std::string s = portHead("lv2:OutputPort, lv2:ControlPort", index, "latency", "Latency");
    s += "        lv2:minimum 0 ;\n"
         "        lv2:maximum " +
         std::to_string(plugin.initialDelay) +
         " ;\n"
         "        lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
         "        lv2:designation lv2:latency ;\n"
         "        units:unit units:frame\n"
         "    ]";
    return s;
}

std::string audioPort(bool input, uint32_t index, uint32_t channel) {
    const char* side = channel == 0 ? "Left" : "Right";
    const char* ch = channel == 0 ? "l" : "r";
    std::string s = portHead(
        input ? "lv2:InputPort, lv2:AudioPort" : "lv2:OutputPort, lv2:AudioPort", index,
        std::string(input ? "in_" : "out_") + ch, std::string(input ? "In " : "Out ") + side);
    endStatement(s);
    return s + "\n    ]";
}

const char* kPrefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                        "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                        "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                        "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                        "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

std::string presetUri(const Program& program) {
    return std::string("<") + kPresetUriPrefix + slug(program.name) + ">";
}

std::string manifest(const Plugin& plugin) {
    std::string s = std::string("# Written at build time from the plug-in's tables.\n") + kPrefixes;
    s += std::string("<") + kPluginUri + ">\n    a lv2:Plugin ;\n    lv2:binary <" + kBinaryName +
         "> ;\n    rdfs:seeAlso <quessa.ttl> .\n";
    for (const Program& program : plugin.programs) {
        s += "\n" + presetUri(program) + "\n    a pset:Preset ;\n    lv2:appliesTo <" + kPluginUri +
             "> ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return s;
}

std::string description(const Plugin& plugin, const std::string& minor, const std::string& micro) {
    std::string s = std::string("# Written at build time from the plug-in's tables.\n") + kPrefixes;
    s += std::string("<") + kPluginUri + ">\n";
    s += "    a lv2:Plugin, doap:Project, lv2:DynamicsPlugin ;\n";
    s += "    doap:name " + quoted(plugin.effectName) + " ;\n";
    s += "    doap:maintainer [ a foaf:Organization ; foaf:name " + quoted(plugin.vendorName) +
         " ] ;\n";
    s += "    lv2:minorVersion " + minor + " ;\n";
    s += "    lv2:microVersion " + micro + " ;\n";
    s += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    s += "    lv2:port\n";
    uint32_t index = 0;
    for (uint32_t c = 0; c < kNumAudioInputs; ++c) {
        s += audioPort(true, index++, c) + ",\n";
    }
    for (uint32_t c = 0; c < kNumAudioOutputs; ++c) {
        s += audioPort(false, index++, c) + ",\n";
    }
    for (uint32_t i = 0; i < kNumControlInputs; ++i) {
        s += controlInput(plugin.parameters[i], index++) + ",\n";
    }
    for (uint32_t m = 0; m < kNumMeters; ++m) {
        s += meterOutput(plugin.parameters[kNumControlInputs + m], index++) + ",\n";
    }
    s += latencyOutput(plugin, index++) + " .\n";
    return s;
}

std::string presets(const Plugin& plugin) {
    std::string s =
        std::string("# Written at build time from the plug-in's programs.\n") + kPrefixes;
    for (const Program& program : plugin.programs) {
        s += presetUri(program) + "\n    a pset:Preset ;\n    lv2:appliesTo <" + kPluginUri +
             "> ;\n    rdfs:label " + quoted(program.name) + " ;\n    lv2:port";
        for (uint32_t i = 0; i < kNumControlInputs && i < program.values.size(); ++i) {
            const Parameter& p = plugin.parameters[i];
            s += std::string(i == 0 ? "" : ",") + " [\n        lv2:symbol " + quoted(p.id) +
                 " ;\n        pset:value " + decimal(program.values[i]) + "\n    ]";
        }
        s += " .\n\n";
    }
    s.pop_back();
    return s;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "quessa_lv2_ttl: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace
} // namespace qvx::lv2

int main(int argc, char** argv) {
    using namespace qvx::lv2;
    if (argc != 4) {
        std::fprintf(stderr, "usage: quessa_lv2_ttl OUTPUT_DIR MINOR_VERSION MICRO_VERSION\n");
        return 2;
    }
    const std::unique_ptr<qvx::Plugin> plugin(qvx::createPlugin());
    if (!plugin ||
        plugin->numParameters() != static_cast<int32_t>(kNumControlInputs + kNumMeters)) {
        std::fprintf(stderr, "quessa_lv2_ttl: the plug-in's parameters do not fit the ports\n");
        return 1;
    }
    const std::string dir = argv[1];
    const bool ok = writeFile(dir + "/manifest.ttl", manifest(*plugin)) &&
                    writeFile(dir + "/quessa.ttl", description(*plugin, argv[2], argv[3])) &&
                    writeFile(dir + "/presets.ttl", presets(*plugin));
    return ok ? 0 : 1;
}
