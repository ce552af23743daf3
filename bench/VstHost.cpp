/*
 * Drives a plug-in instance through the host library and finds parameters by what the plug-in
 * shows about them. setPlain() looks up an index by name, then repeatedly writes a normalized
 * value and parses the display text it produces, halving the range each time. valid() has to hold
 * before start() or a parameter search, since those read the effect record without checking it.
 */
#include "VstHost.h"

#include <cstdlib>

namespace quessa::bench {
namespace {

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    const size_t last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// The number a display text starts with, or false when it starts with none.
bool displayedNumber(const std::string& text, double& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    return end != begin;
}

} // namespace

VstEffect::VstEffect(const VstLibrary& library) : instance_(library.entry(), &host_) {}

bool VstEffect::valid() const {
    return effect() != nullptr && effect()->magic == vst2::kEffectMagic;
}

void VstEffect::start(double sampleRate, int32_t maxBlockSize, int32_t program) {
    instance_.open();
    if (effect()->numPrograms > 1) {
        instance_.setProgram(program);
    }
    instance_.setSampleRate(static_cast<float>(sampleRate));
    instance_.setBlockSize(maxBlockSize);
    instance_.resume();
}

int32_t VstEffect::findParameter(const std::string& name) {
    for (int32_t i = 0; i < effect()->numParams; ++i) {
        // Many plug-ins cut their names short (the format's limit is 8 characters): a name
        // of 8 or more characters that begins the wanted one matches too.
        const std::string shown = trimmed(instance_.parameterName(i));
        // For example, a shown name of "Max Boos" matches the wanted "Max Boost/Cut". The lowest
        // matching index wins.
        if (shown == name || (shown.size() >= 8 && name.compare(0, shown.size(), shown) == 0)) {
            return i;
        }
    }
    return -1;
}

std::string VstEffect::display(int32_t index) {
    return trimmed(instance_.parameterDisplay(index));
}

std::string VstEffect::setPlain(const std::string& name, double plain) {
    const int32_t index = findParameter(name);
    if (index < 0) {
        return "";
    }
    double atLow = 0.0, atHigh = 0.0;
    setNormalized(index, 0.0f);
    const bool lowOk = displayedNumber(display(index), atLow);
    setNormalized(index, 1.0f);
    const bool highOk = displayedNumber(display(index), atHigh);
    // Both probes have been written by now, so on this return the parameter stays at 1.
    if (!lowOk || !highOk) {
        return "";
    }
    const bool rising = atHigh >= atLow;
    float low = 0.0f, high = 1.0f;
    for (int i = 0; i < 30; ++i) {
        const float middle = 0.5f * (low + high);
        setNormalized(index, middle);
        double shown = 0.0;
        displayedNumber(display(index), shown);
        // With a falling display the test flips: from 10 down to 0 with 3 wanted, a middle showing
        // 5 moves low up. A wanted number outside the range ends at the nearer end.
        if ((shown < plain) == rising) {
            low = middle;
        } else {
            high = middle;
        }
    }
    setNormalized(index, 0.5f * (low + high));
    return display(index);
}

} // namespace quessa::bench
