// quessa-render as a function: parses the arguments, renders and reports.
// Returns the process exit code: 0 on success, 1 on failure, 2 on bad usage.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qrender {

int runRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The plug-in loaded when --plugin is not given: the installed Quessa library
// beside the tool's own installation, else the one of its build tree, else
// the one of the configured install prefix. Empty when none exists.
std::string defaultPluginPath();

} // namespace qrender
