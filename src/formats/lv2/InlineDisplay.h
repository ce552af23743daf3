// The LV2 inline display's records (an extension of Ardour's and Mixbus's, ISC licence; no
// packaged header declares them): the image surface a plug-in hands out, the host's
// queue_draw feature and the plug-in's render interface, with their URIs. The static_asserts
// pin their layout on 32- and 64-bit machines.
#pragma once

#include <lv2/core/lv2.h>

#include <cstddef>
#include <cstdint>

namespace qvx::lv2 {

constexpr const char* kInlineDisplayInterfaceUri =
    "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
constexpr const char* kInlineDisplayQueueDrawUri =
    "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

// Pixels of 32-bit words in the machine's byte order: alpha in the top byte, then red, green,
// blue, alpha premultiplied; `stride` bytes from one row to the next. The plug-in owns it.
struct InlineDisplayImageSurface {
    unsigned char* data;
    int width;
    int height;
    int stride;
};

// The host's feature data: queue_draw(handle) asks it to call render later. Real-time safe.
struct InlineDisplayFeature {
    void* handle;
    void (*queue_draw)(void* handle);
};

// The plug-in's extension data: render on a thread that is not the audio thread.
struct InlineDisplayInterface {
    InlineDisplayImageSurface* (*render)(LV2_Handle instance, uint32_t width, uint32_t max_height);
};

static_assert(offsetof(InlineDisplayImageSurface, width) == sizeof(void*) &&
                  offsetof(InlineDisplayImageSurface, height) == sizeof(void*) + 4 &&
                  offsetof(InlineDisplayImageSurface, stride) == sizeof(void*) + 8 &&
                  sizeof(InlineDisplayImageSurface) == (sizeof(void*) == 8 ? 24 : 16),
              "the image surface is a pointer and three ints");
static_assert(offsetof(InlineDisplayFeature, queue_draw) == sizeof(void*) &&
                  sizeof(InlineDisplayFeature) == 2 * sizeof(void*),
              "the feature is a handle and a function pointer");
static_assert(sizeof(InlineDisplayInterface) == sizeof(void*), "the interface is one function");

} // namespace qvx::lv2
