// The LV2 edition as the tests drive it, through the project's LV2 host: the built bundle's
// library, its first descriptor and an instance in Quessa's ports as released (hosts'
// sessions remember them by index): the audio inputs and outputs, the ten control inputs in
// parameter order, the two meters, the latency. The tests drive the edition in this layout
// and check the bundle's description against it, so a change of the edition's layout shows.
#pragma once

#include "lv2/Instance.h"
#include "lv2/Library.h"
#include "lv2/PortLayout.h"

#include <cstdint>
#include <string>

namespace quessa::testing {

namespace ports {
constexpr uint32_t kNumAudioInputs = 2;
constexpr uint32_t kNumAudioOutputs = 2;
constexpr uint32_t kFirstAudioInput = 0;
constexpr uint32_t kFirstAudioOutput = 2;
constexpr uint32_t kFirstControlInput = 4;
constexpr uint32_t kNumControlInputs = 10;
constexpr uint32_t kFirstMeter = 14;
constexpr uint32_t kNumMeters = 2;
constexpr uint32_t kLatencyPort = 16;
constexpr uint32_t kNumPorts = 17;
} // namespace ports

// The same numbers as the host's layout, in which the tests drive the edition.
constexpr lv2host::PortLayout kReleasedPorts{ports::kNumAudioInputs, ports::kNumAudioOutputs,
                                             ports::kNumControlInputs, ports::kNumMeters};
static_assert(kReleasedPorts.audioInput(0) == ports::kFirstAudioInput &&
                  kReleasedPorts.audioOutput(0) == ports::kFirstAudioOutput &&
                  kReleasedPorts.controlInput(0) == ports::kFirstControlInput &&
                  kReleasedPorts.meter(0) == ports::kFirstMeter &&
                  kReleasedPorts.latency() == ports::kLatencyPort &&
                  kReleasedPorts.ports() == ports::kNumPorts,
              "the host numbers the released ports as released");

// One instance of the bundle's plug-in at `rate` with the host's `features` (none when null),
// every control port connected to its cell (all 0).
struct Lv2Edition {
    explicit Lv2Edition(double rate, const LV2_Feature* const* features = nullptr) {
        if (library.error().empty() && instance.instantiate(rate, features)) {
            instance.connectControls();
        }
    }
    // Why there is no instance, as one line; empty when there is one.
    std::string error() const {
        return library.error().empty() ? instance.error() : library.error();
    }

    lv2host::Library library{QUESSA_LV2_BUNDLE "/quessa.so"};
    lv2host::Instance instance{library.descriptor(0), kReleasedPorts, QUESSA_LV2_BUNDLE};
};

} // namespace quessa::testing
