// The component handler the host gives the plug-in's controller: it counts what the plug-in
// asks of its host (edits of parameters, restarts of the component).
#pragma once

#include "vst3/Unknown.h"

#include <travesty/edit_controller.h>

#include <cstdint>

namespace vst3host {

class Handler {
public:
    Handler() = default;
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    v3_component_handler** get() { return reinterpret_cast<v3_component_handler**>(&self_); }

    int32_t edits = 0; // begin_edit, perform_edit and end_edit calls
    int32_t restarts = 0;

private:
    using Self = Face<Handler, v3_component_handler>;
    static Handler& of(void* self) { return Self::of(self); }
    static v3_result V3_API edit(void* self, v3_param_id id);
    static v3_result V3_API perform(void* self, v3_param_id id, double value);
    static v3_result V3_API restart(void* self, int32_t flags);

    static const Self::Table kTable;
    Self self_{&kTable, this};
};

} // namespace vst3host
