// From a plug-in's factory to its component and the component's other faces (processor,
// controller, unit information), as a host goes, and what a host looks up in the
// controller's description of its parameters.
#pragma once

#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>

namespace vst3host {

// The class id of the factory's class at index; false when it describes no such class.
bool classAt(v3_plugin_factory** factory, int32_t index, v3_tuid classId);

// Asks the factory for a component of the class: the answer, with `component` the object
// the factory gave (null when none).
v3_result createComponent(v3_plugin_factory** factory, const v3_tuid classId,
                          v3_component**& component);

// Another face of the component, or null when it has none. The face holds a reference the
// host gives back with v3_cpp_obj_unref.
template <class Interface> Interface** query(v3_component** component, const v3_tuid iid) {
    void* object = nullptr;
    auto* unknown = static_cast<v3_funknown*>(static_cast<void*>(*component));
    return unknown->query_interface(component, iid, &object) == V3_OK
               ? static_cast<Interface**>(object)
               : nullptr;
}

// The id VST 3 keeps for no parameter.
constexpr v3_param_id kNoParameter = 0xFFFFFFFFu;

// The controller's program-change parameter, from its own description; kNoParameter when it
// has none.
v3_param_id programParameter(v3_edit_controller** controller);

} // namespace vst3host
