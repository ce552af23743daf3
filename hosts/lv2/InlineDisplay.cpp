/*
 * Offers a plug-in the inline display's queue-draw feature, counting its redraw requests, and
 * renders that display through the interface the plug-in's extension_data returns.
 */
#include "lv2/InlineDisplay.h"

namespace lv2host {

InlineDisplayHost::InlineDisplayHost() {
    data.handle = this;
    data.queue_draw = &InlineDisplayHost::queueDraw;
    feature.URI = qvx::lv2::kInlineDisplayQueueDrawUri;
    // The feature points into this object, so the object must outlive the plug-in's use of it.
    feature.data = &data;
    list[0] = &feature;
    list[1] = nullptr;
}

void InlineDisplayHost::queueDraw(void* handle) {
    // Relaxed order keeps the count exact across threads but orders no other memory.
    static_cast<InlineDisplayHost*>(handle)->calls.fetch_add(1, std::memory_order_relaxed);
}

const InlineDisplaySurface* InlineDisplayHost::render(const Instance& instance, uint32_t width,
                                                      uint32_t maxHeight) {
    const LV2_Descriptor* d = instance.descriptor();
    if (d == nullptr || d->extension_data == nullptr || instance.handle() == nullptr) {
        return nullptr;
    }
    const auto* interface = static_cast<const qvx::lv2::InlineDisplayInterface*>(
        d->extension_data(qvx::lv2::kInlineDisplayInterfaceUri));
    if (interface == nullptr || interface->render == nullptr) {
        return nullptr;
    }
    return interface->render(instance.handle(), width, maxHeight);
}

} // namespace lv2host
