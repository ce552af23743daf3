/*
 * Thin helpers over the factory and controller calls that check arguments, cast results or search,
 * so that callers get a plain answer.
 */
#include "vst3/Factory.h"

#include <cstdint>
#include <cstring>

namespace vst3host {

bool classAt(v3_plugin_factory** factory, int32_t index, v3_tuid classId) {
    v3_class_info info{};
    if (factory == nullptr || index < 0 || index >= v3_cpp_obj(factory)->num_classes(factory) ||
        v3_cpp_obj(factory)->get_class_info(factory, index, &info) != V3_OK) {
        return false;
    }
    // The size comes from the struct's array: classId is a pointer here, and its sizeof would be a
    // pointer's.
    std::memcpy(classId, info.class_id, sizeof info.class_id);
    return true;
}

v3_result createComponent(v3_plugin_factory** factory, const v3_tuid classId,
                          v3_component**& component) {
    void* object = nullptr;
    const v3_result rc =
        v3_cpp_obj(factory)->create_instance(factory, classId, v3_component_iid, &object);
    // Stored whatever rc says, so a caller tests both the result and the pointer.
    component = static_cast<v3_component**>(object);
    return rc;
}

v3_param_id programParameter(v3_edit_controller** controller) {
    const int32_t count = v3_cpp_obj(controller)->get_parameter_count(controller);
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info info{};
        // The first match wins; a parameter whose description fails is passed over.
        if (v3_cpp_obj(controller)->get_parameter_info(controller, i, &info) == V3_OK &&
            (info.flags & V3_PARAM_PROGRAM_CHANGE) != 0) {
            return info.param_id;
        }
    }
    return kNoParameter;
}

} // namespace vst3host
