// One LV2 plug-in instance driven the way a host drives it: instantiated at a rate with its
// bundle's path and the host's features, a float cell for every control port (the control
// inputs, the meters, the latency), the audio ports connected before each run (an input and
// an output may share a buffer), activate and deactivate, cleanup.
//
// Everything the host itself keeps is made when the object is constructed: instantiate,
// connect, activate, run, deactivate and cleanup make no heap call of the host's own, so a
// program that counts or refuses the heap calls made around them sees only the plug-in's.
#pragma once

#include "lv2/PortLayout.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lv2host {

class Instance {
public:
    // An instance of `descriptor` still to be made, in `layout`, with the bundle folder its
    // library is in (handed over with a trailing slash). Every cell starts at 0.
    Instance(const LV2_Descriptor* descriptor, const PortLayout& layout, const std::string& bundle);
    ~Instance(); // cleanup()
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Makes the plug-in's instance at `rate` with `features` (a null-terminated list; none when
    // null). False when it made none; error() says why.
    bool instantiate(double rate, const LV2_Feature* const* features = nullptr);
    // Instantiated and not cleaned up.
    bool ok() const { return handle_ != nullptr; }
    // Why there is no instance, as one line; empty when there is one.
    std::string error() const;

    const LV2_Descriptor* descriptor() const { return descriptor_; }
    LV2_Handle handle() const { return handle_; }
    const PortLayout& layout() const { return layout_; }

    // Any port (one the layout does not have too) to any memory, or to nothing.
    void connect(uint32_t port, void* data);
    // Every control port to its cell.
    void connectControls();
    // The audio ports: inputs[c] and outputs[c] per channel of the layout.
    void connectAudio(float* const* inputs, float* const* outputs);

    // Called as asked (twice in a row too); the instance notes whether it is active.
    void activate();
    void deactivate();
    bool active() const { return active_; }

    // One run of the ports as they are connected.
    void run(uint32_t frames);
    // The audio ports connected to these buffers, then one run.
    void run(float* const* inputs, float* const* outputs, uint32_t frames);

    // Deactivates an active instance, then cleans it up; nothing when there is none.
    void cleanup();

    // The cell of control input i, of meter m, of the latency.
    float& control(uint32_t i) { return cells_[layout_.controlInput(i)]; }
    float meter(uint32_t m) const { return cells_[layout_.meter(m)]; }
    float latency() const { return cells_[layout_.latency()]; }
    // The cell of a control port; null for an audio port or a port the layout does not have.
    float* cell(uint32_t port);

private:
    enum class State { Prepared, Failed, Made, CleanedUp };

    const LV2_Descriptor* descriptor_;
    PortLayout layout_;
    std::string bundle_; // with its trailing slash
    std::vector<float> cells_;
    LV2_Handle handle_ = nullptr;
    State state_ = State::Prepared;
    double rate_ = 0.0;
    bool active_ = false;
};

} // namespace lv2host
