// A plug-in description built at run time for tests: parameters and programs added one by
// one, their texts copied into storage the description owns, so a test can describe a
// plug-in from temporaries. Build it completely, then construct the plug-in from get(); it
// must outlive every plug-in made from it.
#pragma once

#include "framework/Description.h"
#include "framework/Plugin.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qvx::testing {

class TestDescription {
public:
    TestDescription() { info.name = "Test"; }
    TestDescription(const TestDescription&) = delete;
    TestDescription& operator=(const TestDescription&) = delete;

    // The identity, channels and flags; set them before get().
    PluginDescription info;

    // Adds a parameter (its texts and choices copied) and answers its index.
    int32_t add(const Parameter& parameter) {
        Parameter p = parameter;
        p.id = keep(p.id);
        p.name = keep(p.name);
        p.shortName = keep(p.shortName);
        p.unit = keep(p.unit);
        if (p.choices != nullptr) {
            std::vector<const char*>& list = choiceLists.emplace_back();
            for (int32_t k = 0; k < p.numChoices; ++k) {
                list.push_back(keep(p.choices[k]));
            }
            p.choices = list.data();
        }
        parameters.push_back(p);
        return static_cast<int32_t>(parameters.size()) - 1;
    }

    void addProgram(const std::string& name, std::vector<float> values) {
        const std::vector<float>& kept = programValues.emplace_back(std::move(values));
        programs.push_back(Program{keep(name.c_str()), keep(name.c_str()), kept.data(),
                                   static_cast<int32_t>(kept.size())});
    }

    const PluginDescription& get() {
        info.parameters = parameters.data();
        info.numParameters = static_cast<int32_t>(parameters.size());
        info.programs = programs.data();
        info.numPrograms = static_cast<int32_t>(programs.size());
        return info;
    }

private:
    const char* keep(const char* text) {
        return texts.emplace_back(text != nullptr ? text : "").c_str();
    }

    std::deque<std::string> texts;
    std::deque<std::vector<const char*>> choiceLists;
    std::deque<std::vector<float>> programValues;
    std::vector<Parameter> parameters;
    std::vector<Program> programs;
};

// The display text of a parameter's current value, as the editions get it.
inline std::string displayText(Plugin& plugin, int32_t index) {
    char text[256];
    plugin.parameterText(index, text, sizeof text);
    return text;
}

// The choice labels of a parameter.
inline std::vector<std::string> choicesOf(const Parameter& p) {
    std::vector<std::string> names;
    for (int32_t k = 0; k < p.numChoices; ++k) {
        names.emplace_back(p.choices[k]);
    }
    return names;
}

} // namespace qvx::testing
