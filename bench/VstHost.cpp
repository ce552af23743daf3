#include "VstHost.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace quessa::bench {
namespace {

intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

std::string trimmed(const char* text) {
    std::string s(text);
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

VstLibrary::VstLibrary(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* message = dlerror();
        error_ = message != nullptr ? message : "dlopen failed";
        return;
    }
    // Older plug-ins export the same entry point as "main".
    for (const char* name : {"VSTPluginMain", "main"}) {
        entry = reinterpret_cast<vst2::AEffect* (*)(vst2::HostCallback)>(dlsym(handle_, name));
        if (entry != nullptr) {
            return;
        }
    }
    error_ = path + ": no VSTPluginMain";
}

VstLibrary::~VstLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

VstEffect::VstEffect(const VstLibrary& library) {
    if (library.entry != nullptr) {
        effect_ = library.entry(&hostCallback);
    }
    if (effect_ != nullptr && effect_->magic != vst2::kEffectMagic) {
        effect_ = nullptr;
    }
}

VstEffect::~VstEffect() {
    if (effect_ != nullptr) {
        dispatch(vst2::effStopProcess);
        dispatch(vst2::effMainsChanged, 0, 0);
        dispatch(vst2::effClose);
    }
}

intptr_t VstEffect::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void VstEffect::start(double sampleRate, int32_t maxBlockSize, int32_t program) {
    dispatch(vst2::effOpen);
    if (effect_->numPrograms > 1) {
        dispatch(vst2::effSetProgram, 0, program);
    }
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(vst2::effSetBlockSize, 0, maxBlockSize);
    dispatch(vst2::effMainsChanged, 0, 1);
    dispatch(vst2::effStartProcess);
}

int32_t VstEffect::findParameter(const std::string& name) {
    for (int32_t i = 0; i < effect_->numParams; ++i) {
        char text[256] = {};
        dispatch(vst2::effGetParamName, i, 0, text);
        // Many plug-ins cut their names short (the format's limit is 8 characters): a name
        // of 8 or more characters that begins the wanted one matches too.
        const std::string shown = trimmed(text);
        if (shown == name || (shown.size() >= 8 && name.compare(0, shown.size(), shown) == 0)) {
            return i;
        }
    }
    return -1;
}

std::string VstEffect::display(int32_t index) {
    char text[256] = {};
    dispatch(vst2::effGetParamDisplay, index, 0, text);
    return trimmed(text);
}

void VstEffect::setNormalized(int32_t index, float value) {
    effect_->setParameter(effect_, index, value);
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
