/*
 * Drives one LV2 plug-in through the function pointers of its descriptor. instantiate obtains the
 * handle that connecting, activating and running pass on, so ok() must hold before them; cleanup
 * gives the handle up, after which instantiate may be called again. Control ports point into a
 * float vector indexed by port number, audio ports at the caller's buffers.
 */
#include "lv2/Instance.h"

#include <cstdio>

namespace lv2host {

// The cells cover every port, audio ones included, so a port number indexes its cell without an
// offset.
Instance::Instance(const LV2_Descriptor* descriptor, const PortLayout& layout,
                   const std::string& bundle)
    : descriptor_(descriptor), layout_(layout), bundle_(bundle), cells_(layout.ports(), 0.0f) {
    if (bundle_.empty() || bundle_.back() != '/') {
        bundle_ += '/';
    }
}

Instance::~Instance() {
    cleanup();
}

bool Instance::instantiate(double rate, const LV2_Feature* const* features) {
    static const LV2_Feature* const kNone[] = {nullptr};
    // Releases an instance left from an earlier call before its handle is overwritten.
    cleanup();
    rate_ = rate;
    if (descriptor_ != nullptr) {
        handle_ = descriptor_->instantiate(descriptor_, rate, bundle_.c_str(),
                                           features != nullptr ? features : kNone);
    }
    state_ = handle_ != nullptr ? State::Made : State::Failed;
    return handle_ != nullptr;
}

std::string Instance::error() const {
    if (descriptor_ == nullptr) {
        return "no LV2 descriptor to make an instance of";
    }
    const std::string plugin = descriptor_->URI != nullptr ? descriptor_->URI : "the plug-in";
    switch (state_) {
    case State::Prepared:
        return plugin + " is not instantiated yet";
    case State::Failed: {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", rate_);
        return plugin + " made no instance at " + rate + " Hz from " + bundle_;
    }
    case State::CleanedUp:
        return plugin + "'s instance is cleaned up";
    case State::Made:
        break;
    }
    return "";
}

void Instance::connect(uint32_t port, void* data) {
    descriptor_->connect_port(handle_, port, data);
}

void Instance::connectControls() {
    // Control ports follow the audio ports: with two inputs and two outputs the loop starts at
    // port 4 and ends with the latency. The vector is never resized, so the connected addresses
    // stay valid.
    for (uint32_t port = layout_.controlInput(0); port < layout_.ports(); ++port) {
        connect(port, &cells_[port]);
    }
}

void Instance::connectAudio(float* const* inputs, float* const* outputs) {
    for (uint32_t c = 0; c < layout_.audioInputs; ++c) {
        connect(layout_.audioInput(c), inputs[c]);
    }
    for (uint32_t c = 0; c < layout_.audioOutputs; ++c) {
        connect(layout_.audioOutput(c), outputs[c]);
    }
}

void Instance::activate() {
    if (descriptor_->activate != nullptr) {
        descriptor_->activate(handle_);
    }
    active_ = true;
}

void Instance::deactivate() {
    if (descriptor_->deactivate != nullptr) {
        descriptor_->deactivate(handle_);
    }
    active_ = false;
}

void Instance::run(uint32_t frames) {
    descriptor_->run(handle_, frames);
}

void Instance::run(float* const* inputs, float* const* outputs, uint32_t frames) {
    connectAudio(inputs, outputs);
    run(frames);
}

void Instance::cleanup() {
    if (handle_ == nullptr) {
        return;
    }
    // LV2 wants an activated instance deactivated before its cleanup.
    if (active_) {
        deactivate();
    }
    descriptor_->cleanup(handle_);
    handle_ = nullptr;
    state_ = State::CleanedUp;
}

float* Instance::cell(uint32_t port) {
    return port < layout_.ports() && !layout_.isAudio(port) ? &cells_[port] : nullptr;
}

} // namespace lv2host
