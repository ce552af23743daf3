// The VST 2.x edition as the reference the LV2 edition is compared with: its
// library loaded and one instance driven through the project's VST 2.x host
// library, the way hosts drive it.
#pragma once

#include "vst2/Host.h"
#include "vst2/Instance.h"
#include "vst2/Library.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quessa::testing {

class Vst2Reference {
public:
    Vst2Reference(const std::string& path, float rate, int32_t maxBlock) : library_(path) {
        if (!library_.loaded()) {
            error = library_.error();
            return;
        }
        instance_ = std::make_unique<vst2host::Instance>(library_.entry(), &host_);
        error = instance_->problem(path);
        if (!error.empty()) {
            return;
        }
        instance_->open();
        instance_->setSampleRate(rate);
        instance_->setBlockSize(maxBlock);
    }

    bool ok() const { return instance_ != nullptr && error.empty(); }
    void switchOn() { instance_->resume(); }
    void setNormalized(int32_t index, float value) { instance_->setParameter(index, value); }
    float getNormalized(int32_t index) const { return instance_->parameter(index); }
    void setProgram(int32_t index) { instance_->setProgram(index); }
    int32_t initialDelay() const { return instance_->effect()->initialDelay; }
    void process(float** inputs, float** outputs, int32_t frames) {
        instance_->process(inputs, outputs, frames);
    }
    // The state chunk (effGetChunk), and effSetChunk's answer (1: taken).
    std::vector<uint8_t> chunk() { return instance_->chunk(); }
    intptr_t setChunk(const std::vector<uint8_t>& bytes) {
        return instance_->setChunk(bytes.data(), bytes.size());
    }

    std::string error;

private:
    vst2host::Library library_;
    vst2host::Host host_;
    std::unique_ptr<vst2host::Instance> instance_; // closed before the library unloads
};

} // namespace quessa::testing
