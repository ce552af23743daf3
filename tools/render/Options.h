// Command-line options of quessa-render.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qrender {

struct Options {
    std::string input;
    std::string output;
    std::string plugin;  // empty: the Quessa library found next to the tool
    std::string program; // empty: the plug-in's current program
    std::vector<std::pair<std::string, std::string>> settings; // name, value, in order
    int32_t blockSize = 512;
    bool keepLatency = false;
    std::string format; // empty: keep the input's (or follow the output's extension)
    bool floatSamples = false;
    std::string metersPath;
    std::string plotPath;
    std::string spectrogramPath;
    bool list = false;
    bool quiet = false;
    bool help = false;
};

// Parses argv[1..]; throws RenderError with a one-line message on bad usage.
Options parseOptions(const std::vector<std::string>& args);

std::string usageText();

} // namespace qrender
