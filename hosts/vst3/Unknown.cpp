/*
 * Neither function looks at self, so the same pair serves tables of different types.
 */
#include "vst3/Unknown.h"

namespace vst3host {

v3_result V3_API noInterface(void*, const v3_tuid, void** object) {
    if (object != nullptr) {
        *object = nullptr;
    }
    return V3_NO_INTERFACE;
}

uint32_t V3_API fixedReference(void*) {
    return 1;
}

} // namespace vst3host
