// Small plug-ins for the framework tests: one that keeps every base behaviour
// and one that records each hook the framework calls. Both are built from a
// TestDescription, which must outlive them.
#pragma once

#include "framework/Plugin.h"
#include "support/TestDescription.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qvx_test {

using qvx::testing::TestDescription;

// Overrides only what is abstract, so every hook keeps the base behaviour.
class BarePlugin : public qvx::Plugin {
public:
    explicit BarePlugin(const qvx::PluginDescription& description) : Plugin(description) {}
    using Plugin::formatParameterValue;
    void process(qvx::ProcessBlock&) override {}
};

// Records the hooks in call order and writes a configurable extra section.
class RecordingPlugin : public qvx::Plugin {
public:
    struct Change {
        int32_t index;
        float plain;
    };

    explicit RecordingPlugin(const qvx::PluginDescription& description) : Plugin(description) {}
    using Plugin::automateHost;

    std::vector<Change> changes;
    std::vector<std::vector<uint8_t>> extraRead;
    std::vector<uint32_t> restored;
    std::vector<uint8_t> extraToWrite;
    int32_t formattedIndex = -1; // formatParameterValue answers only for this index
    std::vector<float> formatRequests;
    int32_t resets = 0;

    void process(qvx::ProcessBlock&) override {}
    void reset() override { ++resets; }
    void parameterChanged(int32_t index, float plainValue) override {
        changes.push_back({index, plainValue});
    }
    uint32_t writeExtraState(uint8_t* extra, uint32_t capacity) override {
        const auto count = static_cast<uint32_t>(
            std::min<size_t>(extraToWrite.size(), static_cast<size_t>(capacity)));
        if (count > 0) {
            std::memcpy(extra, extraToWrite.data(), count);
        }
        return count;
    }
    void readExtraState(const uint8_t* data, uint32_t size) override {
        extraRead.emplace_back(data, data + size);
    }
    void stateRestored(uint32_t extraSize) override { restored.push_back(extraSize); }
    bool formatParameterValue(int32_t index, float plainValue, char* text,
                              size_t capacity) override {
        formatRequests.push_back(plainValue);
        if (index != formattedIndex) {
            return false;
        }
        const std::string custom = "custom " + std::to_string(static_cast<int>(plainValue));
        std::snprintf(text, capacity, "%s", custom.c_str());
        return true;
    }

    // Whether the next block starts with a reset (a program switch or a chunk load asked for
    // one). Runs that block.
    bool resetsAtNextBlock() {
        const int32_t before = resets;
        float frame[1] = {};
        float* outputs[2] = {frame, frame};
        runBlock(nullptr, outputs, 1);
        return resets > before;
    }

    void clearRecords() {
        changes.clear();
        extraRead.clear();
        restored.clear();
        formatRequests.clear();
    }
};

// A Continuous parameter named after its identifier, with a skew on top of
// what the framework's builder sets.
inline qvx::Parameter makeContinuous(const char* id, float minValue, float maxValue,
                                     float defaultValue, float skew = 1.0f,
                                     bool logarithmic = false, int32_t precision = 2) {
    qvx::Parameter p = qvx::makeContinuousParameter(id, id, "", minValue, maxValue, defaultValue,
                                                    logarithmic, precision);
    p.skew = skew;
    return p;
}

inline qvx::Parameter makeInteger(const char* id, float minValue, float maxValue,
                                  float defaultValue) {
    qvx::Parameter p = makeContinuous(id, minValue, maxValue, defaultValue);
    p.kind = qvx::ParamKind::Integer;
    return p;
}

inline qvx::Parameter makeBoolean(const char* id, bool defaultOn) {
    qvx::Parameter p = makeContinuous(id, 0.0f, 1.0f, defaultOn ? 1.0f : 0.0f);
    p.kind = qvx::ParamKind::Boolean;
    return p;
}

} // namespace qvx_test
