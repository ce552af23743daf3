// The LV2 inline display as Ardour drives it: the queue_draw feature handed to instantiate,
// which counts the plug-in's calls (from its audio thread), and render through the interface
// the instance answers from extension_data (on another thread).
#pragma once

#include "formats/lv2/InlineDisplay.h"
#include "lv2/Instance.h"

#include <lv2/core/lv2.h>

#include <atomic>
#include <cstdint>

namespace lv2host {

using InlineDisplaySurface = qvx::lv2::InlineDisplayImageSurface;

class InlineDisplayHost {
public:
    InlineDisplayHost();
    InlineDisplayHost(const InlineDisplayHost&) = delete;
    InlineDisplayHost& operator=(const InlineDisplayHost&) = delete;

    // A null-terminated feature list with queue_draw alone, for Instance::instantiate.
    const LV2_Feature* const* features() const { return list; }
    // The plug-in's queue_draw calls since the host was made or last counted from zero.
    uint64_t queueDraws() const { return calls.load(std::memory_order_relaxed); }
    void countFromZero() { calls.store(0, std::memory_order_relaxed); }

    // The instance's render at `width` under `maxHeight`; null when the plug-in answers null or
    // offers no inline display interface.
    static const InlineDisplaySurface* render(const Instance& instance, uint32_t width,
                                              uint32_t maxHeight);

private:
    static void queueDraw(void* handle);

    std::atomic<uint64_t> calls{0};
    qvx::lv2::InlineDisplayFeature data{};
    LV2_Feature feature{};
    const LV2_Feature* list[2] = {};
};

} // namespace lv2host
