// Small plug-ins for the framework tests: one that keeps every base behaviour
// and one that records each hook the framework calls.
#pragma once

#include "framework/Plugin.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvx_test {

// Overrides only what is abstract, so every hook keeps the base behaviour.
class BarePlugin : public qvx::Plugin {
public:
    void process(qvx::ProcessBlock&) override {}
};

// Records the hooks in call order and writes a configurable extra section.
class RecordingPlugin : public qvx::Plugin {
public:
    struct Change {
        int32_t index;
        float plain;
    };

    std::vector<Change> changes;
    std::vector<std::vector<uint8_t>> extraRead;
    std::vector<uint32_t> restored;
    std::vector<uint8_t> extraToWrite;
    int32_t formattedIndex = -1; // formatParameterValue answers only for this index
    std::vector<float> formatRequests;

    void process(qvx::ProcessBlock&) override {}
    void parameterChanged(int32_t index, float plainValue) override {
        changes.push_back({index, plainValue});
    }
    void writeExtraState(std::vector<uint8_t>& extra) override {
        extra.insert(extra.end(), extraToWrite.begin(), extraToWrite.end());
    }
    void readExtraState(const uint8_t* data, uint32_t size) override {
        extraRead.emplace_back(data, data + size);
    }
    void stateRestored(uint32_t extraSize) override { restored.push_back(extraSize); }
    bool formatParameterValue(int32_t index, std::string& text, float plainValue) override {
        formatRequests.push_back(plainValue);
        if (index != formattedIndex) {
            return false;
        }
        text = "custom " + std::to_string(static_cast<int>(plainValue));
        return true;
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
inline qvx::Parameter makeContinuous(std::string id, float minValue, float maxValue,
                                     float defaultValue, float skew = 1.0f,
                                     bool logarithmic = false, int32_t precision = 2) {
    std::string name = id;
    qvx::Parameter p = qvx::makeContinuousParameter(std::move(id), std::move(name), "", minValue,
                                                    maxValue, defaultValue, logarithmic, precision);
    p.skew = skew;
    return p;
}

inline qvx::Parameter makeInteger(std::string id, float minValue, float maxValue,
                                  float defaultValue) {
    qvx::Parameter p = makeContinuous(std::move(id), minValue, maxValue, defaultValue);
    p.kind = qvx::ParamKind::Integer;
    return p;
}

inline qvx::Parameter makeBoolean(std::string id, bool defaultOn) {
    qvx::Parameter p = makeContinuous(std::move(id), 0.0f, 1.0f, defaultOn ? 1.0f : 0.0f);
    p.kind = qvx::ParamKind::Boolean;
    return p;
}

} // namespace qvx_test
