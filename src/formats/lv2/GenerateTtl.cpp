// Writes the LV2 bundle's Turtle files from the plug-in's description: its
// parameters give the control ports, its programs the presets, its identity the
// URIs, names and version. Runs at build time (under the emulator in a cross
// build); the description is the same on every architecture.
// Usage: <generator> OUTPUT_DIR
#include "formats/lv2/InlineDisplay.h"
#include "formats/lv2/Ports.h"
#include "framework/Description.h"
#include "framework/PluginList.h"

#include <cstdio>
#include <cstdlib>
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
    if (p.unit[0] == '\0') {
        return std::string();
    }
    const std::string known = lv2Unit(p.unit);
    if (!known.empty()) {
        return "        units:unit " + known + " ;\n";
    }
    const std::string render = "%." + std::to_string(p.precision) + "f " + std::string(p.unit);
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
                     const std::string& name, const std::string& shortName = std::string()) {
    std::string s = "    [\n"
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
    // Every control port has a short name for hosts' and devices' narrow displays.
    if (!shortName.empty()) {
        s += "        lv2:shortName " + quoted(shortName) + " ;\n";
    }
    return s;
}

std::string controlInput(const Parameter& p, uint32_t index) {
    std::string s = portHead("lv2:InputPort, lv2:ControlPort", index, p.id, p.name, p.shortName);
    s += rangeLines(p, true);
    switch (p.kind) {
    case ParamKind::Choice:
        s += "        lv2:portProperty lv2:integer, lv2:enumeration ;\n";
        for (int32_t k = 0; k < p.numChoices; ++k) {
            s += "        lv2:scalePoint [ rdfs:label " + quoted(p.choices[k]) + " ; rdf:value " +
                 std::to_string(k) + " ] ;\n";
        }
        break;
    case ParamKind::Boolean:
        s += "        lv2:portProperty lv2:toggled, lv2:integer ;\n";
        if (p.role == ParamRole::Bypass) {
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
    std::string s = portHead("lv2:OutputPort, lv2:ControlPort", index, p.id, p.name, p.shortName);
    s += rangeLines(p, false);
    s += unitLines(p);
    endStatement(s);
    return s + "\n    ]";
}

std::string latencyOutput(const PluginDescription& plugin, uint32_t index) {
    std::string s =
        portHead("lv2:OutputPort, lv2:ControlPort", index, "latency", "Latency", "Latency");
    s += "        lv2:minimum 0 ;\n"
         "        lv2:maximum " +
         std::to_string(plugin.latency) +
         " ;\n"
         "        lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
         "        lv2:designation lv2:latency ;\n"
         "        units:unit units:frame\n"
         "    ]";
    return s;
}

// A stereo pair is left and right, a single channel plainly "in" and "out"; other channels are
// numbered from 1.
std::string audioPort(bool input, uint32_t index, int32_t channel, int32_t channels) {
    const bool stereo = channels == 2;
    const std::string number = std::to_string(channel + 1);
    const std::string side = stereo ? (channel == 0 ? "Left" : "Right") : number;
    const std::string ch = stereo ? (channel == 0 ? "l" : "r") : number;
    const std::string symbol = channels == 1 ? std::string(input ? "in" : "out")
                                             : std::string(input ? "in_" : "out_") + ch;
    const std::string name = channels == 1 ? std::string(input ? "In" : "Out")
                                           : std::string(input ? "In " : "Out ") + side;
    std::string s =
        portHead(input ? "lv2:InputPort, lv2:AudioPort" : "lv2:OutputPort, lv2:AudioPort", index,
                 symbol, name);
    endStatement(s);
    return s + "\n    ]";
}

const char* kPrefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                        "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                        "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix mod:   <http://moddevices.com/ns/mod#> .\n"
                        "@prefix owl:   <http://www.w3.org/2002/07/owl#> .\n"
                        "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                        "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                        "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// The two properties of pedalboard devices' vocabulary the description uses, declared as
// that vocabulary does, so that RDF tools without it (lv2_validate) know what they are.
const char* kModProperties = "\nmod:brand\n"
                             "    a rdf:Property, owl:DatatypeProperty ;\n"
                             "    rdfs:label \"brand\" ;\n"
                             "    rdfs:comment \"The maker's name as pedalboard devices list it, "
                             "at most 11 characters.\" .\n"
                             "\nmod:label\n"
                             "    a rdf:Property, owl:DatatypeProperty ;\n"
                             "    rdfs:label \"label\" ;\n"
                             "    rdfs:comment \"The plug-in's name as pedalboard devices list it, "
                             "at most 16 characters.\" .\n";

// The inline display's interface and feature, typed as its own vocabulary types them, so that
// RDF tools without it (lv2_validate) know what they are.
std::string inlineDisplayTerms() {
    return std::string("\n<") + kInlineDisplayInterfaceUri + ">\n    a lv2:ExtensionData .\n\n<" +
           kInlineDisplayQueueDrawUri + ">\n    a lv2:Feature .\n";
}

std::string presetUri(const PluginDescription& plugin, const Program& program) {
    return std::string("<") + plugin.lv2.presetUriPrefix + program.slug + ">";
}

std::string fileName(const PluginDescription& plugin, const char* extension) {
    return std::string(plugin.fileStem) + extension;
}

// One plug-in's lines of the manifest; its code is the library's, named after the first
// plug-in of the list.
std::string manifestEntry(const PluginDescription& plugin, const std::string& library) {
    const std::string uri = plugin.lv2.uri;
    std::string s = "<" + uri + ">\n    a lv2:Plugin ;\n    lv2:binary <" + library +
                    "> ;\n    rdfs:seeAlso <" + fileName(plugin, ".ttl") + "> .\n";
    for (int32_t k = 0; k < plugin.numPrograms; ++k) {
        s += "\n" + presetUri(plugin, plugin.programs[k]) +
             "\n    a pset:Preset ;\n    lv2:appliesTo <" + uri +
             "> ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return s;
}

std::string description(const PluginDescription& plugin) {
    const PortLayout layout = layoutPorts(plugin);
    std::string s = std::string("# Written at build time from the plug-in's tables.\n") + kPrefixes;
    s += std::string("<") + plugin.lv2.uri + ">\n";
    s += std::string("    a lv2:Plugin, doap:Project, ") + plugin.lv2.pluginClass + " ;\n";
    const std::string vendor = "[ a foaf:Organization ; foaf:name " + quoted(plugin.vendor) + " ]";
    s += "    doap:name " + quoted(plugin.name) + " ;\n";
    if (plugin.summary[0] != '\0') {
        s += "    rdfs:comment " + quoted(plugin.summary) + " ;\n";
    }
    if (plugin.lv2.license[0] != '\0') {
        s += std::string("    doap:license <") + plugin.lv2.license + "> ;\n";
    }
    s += "    doap:maintainer " + vendor + " ;\n";
    // The vendor's project, as hosts group plug-ins by it. The vendor publishes no e-mail
    // address or homepage, so neither is written.
    s += "    lv2:project [\n        a doap:Project ;\n        doap:name " + quoted(plugin.vendor) +
         " ;\n        doap:maintainer " + vendor + "\n    ] ;\n";
    // Pedalboard devices list a plug-in by brand and label.
    if (plugin.lv2.brand[0] != '\0') {
        s += "    mod:brand " + quoted(plugin.lv2.brand) + " ;\n";
    }
    if (plugin.lv2.label[0] != '\0') {
        s += "    mod:label " + quoted(plugin.lv2.label) + " ;\n";
    }
    s += "    lv2:minorVersion " + std::to_string(plugin.versionMinor) + " ;\n";
    s += "    lv2:microVersion " + std::to_string(plugin.versionMicro) + " ;\n";
    s += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    // The inline display: hosts look for its interface here before they ask an instance.
    if (plugin.display.offered()) {
        s += std::string("    lv2:optionalFeature <") + kInlineDisplayQueueDrawUri + "> ;\n";
        s += std::string("    lv2:extensionData <") + kInlineDisplayInterfaceUri + "> ;\n";
    }
    s += "    lv2:port\n";
    for (uint32_t index = 0; index < layout.numPorts; ++index) {
        const Port& port = layout.ports[index];
        switch (port.kind) {
        case PortKind::AudioInput:
            s += audioPort(true, index, port.index, layout.numAudioInputs);
            break;
        case PortKind::AudioOutput:
            s += audioPort(false, index, port.index, layout.numAudioOutputs);
            break;
        case PortKind::ControlInput:
            s += controlInput(plugin.parameters[port.index], index);
            break;
        case PortKind::Meter:
            s += meterOutput(plugin.parameters[port.index], index);
            break;
        case PortKind::Latency:
            s += latencyOutput(plugin, index);
            break;
        }
        s += index + 1 < layout.numPorts ? ",\n" : " .\n";
    }
    if (plugin.lv2.brand[0] != '\0' || plugin.lv2.label[0] != '\0') {
        s += kModProperties;
    }
    if (plugin.display.offered()) {
        s += inlineDisplayTerms();
    }
    return s;
}

// One plug-in's presets: each sets every control input; meters and the latency are no
// settings. Each ends with an empty line.
std::string presetsOf(const PluginDescription& plugin) {
    const PortLayout layout = layoutPorts(plugin);
    const std::string uri = plugin.lv2.uri;
    std::string s;
    for (int32_t k = 0; k < plugin.numPrograms; ++k) {
        const Program& program = plugin.programs[k];
        s += presetUri(plugin, program) + "\n    a pset:Preset ;\n    lv2:appliesTo <" + uri +
             "> ;\n    rdfs:label " + quoted(program.name) + " ;\n    lv2:port";
        bool first = true;
        for (uint32_t index = 0; index < layout.numPorts; ++index) {
            const Port& port = layout.ports[index];
            if (port.kind != PortKind::ControlInput || port.index >= program.numValues) {
                continue;
            }
            const Parameter& p = plugin.parameters[port.index];
            s += std::string(first ? "" : ",") + " [\n        lv2:symbol " + quoted(p.id) +
                 " ;\n        pset:value " + decimal(program.values[port.index]) + "\n    ]";
            first = false;
        }
        s += " .\n\n";
    }
    return s;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace
} // namespace qvx::lv2

int main(int argc, char** argv) {
    using namespace qvx::lv2;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argc > 0 ? argv[0] : "generator");
        return 2;
    }
    const qvx::PluginList& plugins = qvx::libraryPlugins();
    if (plugins.size() < 1) {
        std::fprintf(stderr, "%s: the library lists no plug-in\n", argv[0]);
        return 1;
    }
    // One manifest and one file of presets for the bundle; a description file per plug-in.
    const std::string dir = argv[1];
    const std::string library = fileName(plugins.at(0)->describe(), ".so");
    std::string manifest =
        std::string("# Written at build time from the plug-in's tables.\n") + kPrefixes;
    std::string presets =
        std::string("# Written at build time from the plug-in's programs.\n") + kPrefixes;
    bool ok = true;
    for (int32_t k = 0; k < plugins.size(); ++k) {
        const qvx::PluginDescription& plugin = plugins.at(k)->describe();
        if (!layoutPorts(plugin).valid) {
            std::fprintf(stderr, "%s: %s's description does not fit the ports\n", argv[0],
                         plugin.name);
            return 1;
        }
        manifest += (k > 0 ? "\n" : "") + manifestEntry(plugin, library);
        presets += presetsOf(plugin);
        ok = ok && writeFile(dir + "/" + fileName(plugin, ".ttl"), description(plugin));
    }
    presets.pop_back(); // the last preset's empty line
    ok = ok && writeFile(dir + "/manifest.ttl", manifest) &&
         writeFile(dir + "/presets.ttl", presets);
    return ok ? 0 : 1;
}
