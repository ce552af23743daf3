/*
 * Counts the controller's calls and answers V3_OK without acting on them; a begin, perform, end
 * sequence adds 3 to edits, as begin and end share one function.
 */
#include "vst3/Handler.h"

namespace vst3host {

const Handler::Self::Table Handler::kTable = {
    {&noInterface, &fixedReference, &fixedReference},
    {&Handler::edit, &Handler::perform, &Handler::edit, &Handler::restart}};

v3_result V3_API Handler::edit(void* self, v3_param_id) {
    ++of(self).edits;
    return V3_OK;
}

v3_result V3_API Handler::perform(void* self, v3_param_id, double) {
    ++of(self).edits;
    return V3_OK;
}

v3_result V3_API Handler::restart(void* self, int32_t) {
    ++of(self).restarts;
    return V3_OK;
}

} // namespace vst3host
