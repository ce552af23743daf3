// The VST 3 edition's controller half: the parameters as hosts see them (ids, roles,
// steps, texts both ways, plain and normalized values) and the program list of the root unit.
// Values set here go straight to the plug-in's value cells, as a VST 2.x host's do; a
// program loads at once, and the controller shows its values before the next block.
#include "formats/vst3/ComponentObject.h"
#include "formats/vst3/Text.h"

#include <cmath>
#include <cstring>

namespace qvx::vst3 {
namespace {

constexpr int32_t kNoParentUnitId = -1;
constexpr int32_t kNoProgramListId = -1;
constexpr int32_t kProgramListId = 1;

} // namespace

// ---- IEditController ---------------------------------------------------------------------

int32_t Component::programIndexOf(double value) const {
    const int32_t last = plugin->numPrograms() - 1;
    if (!(value > 0.0) || last <= 0) {
        return 0;
    }
    const auto index = static_cast<int32_t>(std::lround(std::fmin(value, 1.0) * last));
    return index > last ? last : index;
}

double Component::programValueOf(int32_t index) const {
    const int32_t last = plugin->numPrograms() - 1;
    return last > 0 ? static_cast<double>(index) / last : 0.0;
}

v3_result Component::parameterInfo(int32_t index, v3_param_info* info) const {
    if (info == nullptr || index < 0 || index >= parameterCount()) {
        return V3_INVALID_ARG;
    }
    std::memset(info, 0, sizeof *info);
    info->unit_id = kRootUnitId;
    if (index == plugin->numParameters()) {
        info->param_id = kProgramParameterId;
        toUtf16(info->title, 128, "Program");
        toUtf16(info->short_title, 128, "Program");
        info->step_count = plugin->numPrograms() - 1;
        info->default_normalised_value = 0.0;
        info->flags = V3_PARAM_PROGRAM_CHANGE | V3_PARAM_IS_LIST;
        return V3_OK;
    }
    const Parameter& p = plugin->parameter(index);
    info->param_id = static_cast<v3_param_id>(index);
    toUtf16(info->title, 128, p.name);
    toUtf16(info->short_title, 128, p.name);
    toUtf16(info->units, 128, p.unit);
    info->step_count = p.stepCount();
    info->default_normalised_value = p.hostNormalized(p.toNormalized(p.defaultValue));
    if (!p.hostMayWrite(kHostWrites)) {
        info->flags = V3_PARAM_READ_ONLY;
    } else if (p.role == ParamRole::Bypass) {
        info->flags = V3_PARAM_CAN_AUTOMATE | V3_PARAM_IS_BYPASS;
    } else {
        info->flags = (p.automatable ? V3_PARAM_CAN_AUTOMATE : 0) |
                      (p.kind == ParamKind::Choice ? V3_PARAM_IS_LIST : 0);
    }
    return V3_OK;
}

v3_result Component::textForValue(v3_param_id id, double value, int16_t* text) const {
    if (text == nullptr) {
        return V3_INVALID_ARG;
    }
    if (isProgramParameter(id)) {
        toUtf16(text, 128, plugin->programName(programIndexOf(value)));
        return V3_OK;
    }
    if (!isPluginParameter(id)) {
        return V3_INVALID_ARG;
    }
    const auto index = static_cast<int32_t>(id);
    char shown[128];
    plugin->parameterTextOf(index,
                            plugin->parameter(index).hostNormalized(static_cast<float>(value)),
                            shown, sizeof shown);
    toUtf16(text, 128, shown);
    return V3_OK;
}

v3_result Component::valueForText(v3_param_id id, const int16_t* text, double* value) const {
    if (text == nullptr || value == nullptr) {
        return V3_INVALID_ARG;
    }
    char typed[256];
    if (!fromUtf16(text, 128, typed, sizeof typed)) {
        return V3_FALSE;
    }
    if (isProgramParameter(id)) {
        for (int32_t k = 0; k < plugin->numPrograms(); ++k) {
            if (std::strcmp(plugin->programName(k), typed) == 0) {
                *value = programValueOf(k);
                return V3_OK;
            }
        }
        return V3_FALSE;
    }
    if (!isPluginParameter(id)) {
        return V3_INVALID_ARG;
    }
    // The plug-in reads its own texts back, in its units.
    const auto index = static_cast<int32_t>(id);
    float plain = 0.0f;
    if (!plugin->parameterValueOf(index, typed, plain)) {
        return V3_FALSE;
    }
    const Parameter& p = plugin->parameter(index);
    *value = p.hostNormalized(p.toNormalized(plain));
    return V3_OK;
}

double Component::toPlain(v3_param_id id, double value) const {
    if (isProgramParameter(id)) {
        return programIndexOf(value);
    }
    if (!isPluginParameter(id)) {
        return 0.0;
    }
    // Bypassed is 1 either way: the plug-in's switch off. The plain value that maps back to the
    // same cell, so a host that keeps plain values sets what it read.
    const Parameter& p = plugin->parameter(static_cast<int32_t>(id));
    return p.hostPlain(p.plainForHost(p.hostNormalized(static_cast<float>(value))));
}

double Component::toNormalized(v3_param_id id, double plain) const {
    if (isProgramParameter(id)) {
        const int32_t last = plugin->numPrograms() - 1;
        const double index = std::fmax(0.0, std::fmin(std::round(plain), last));
        return programValueOf(static_cast<int32_t>(index));
    }
    if (!isPluginParameter(id)) {
        return 0.0;
    }
    const Parameter& p = plugin->parameter(static_cast<int32_t>(id));
    return p.hostNormalized(p.toNormalized(static_cast<float>(p.hostPlain(plain))));
}

double Component::value(v3_param_id id) const {
    if (isProgramParameter(id)) {
        return programValueOf(plugin->currentProgram());
    }
    if (!isPluginParameter(id)) {
        return 0.0;
    }
    const auto index = static_cast<int32_t>(id);
    return plugin->parameter(index).hostNormalized(plugin->getParameterNormalized(index));
}

v3_result Component::setValue(v3_param_id id, double value) {
    if (!isProgramParameter(id) && !isPluginParameter(id)) {
        return V3_INVALID_ARG;
    }
    applyHostValue(id, value);
    return V3_OK;
}

void Component::applyHostValue(v3_param_id id, double value) {
    if (isProgramParameter(id)) {
        // A program loads when the value selects another one. The host selects it through the
        // controller and, for the same change, the processor: it loads once. Hosts also hand
        // the controller every value they hold before they save or restore a state (the program
        // parameter's among them): the current program's value changes nothing, so the values
        // the host set after choosing the program stay.
        const int32_t program = programIndexOf(value);
        if (program != plugin->currentProgram()) {
            plugin->setProgram(program);
        }
        return;
    }
    if (!isPluginParameter(id)) {
        return;
    }
    const auto index = static_cast<int32_t>(id);
    const Parameter& p = plugin->parameter(index);
    if (p.hostMayWrite(kHostWrites)) {
        plugin->setParameterNormalized(index, p.hostNormalized(static_cast<float>(value)));
    }
}

// ---- IUnitInfo ---------------------------------------------------------------------------

v3_result Component::unitInfo(int32_t index, v3_unit_info* info) const {
    if (info == nullptr || index != 0) {
        return V3_INVALID_ARG;
    }
    std::memset(info, 0, sizeof *info);
    info->id = kRootUnitId;
    info->parent_unit_id = kNoParentUnitId;
    toUtf16(info->name, 128, "Root");
    info->program_list_id = plugin->numPrograms() > 0 ? kProgramListId : kNoProgramListId;
    return V3_OK;
}

v3_result Component::programListInfo(int32_t index, v3_program_list_info* info) const {
    if (info == nullptr || index != 0 || plugin->numPrograms() == 0) {
        return V3_INVALID_ARG;
    }
    std::memset(info, 0, sizeof *info);
    info->id = kProgramListId;
    toUtf16(info->name, 128, "Programs");
    info->programCount = plugin->numPrograms();
    return V3_OK;
}

v3_result Component::programName(int32_t listId, int32_t index, int16_t* name) const {
    if (name == nullptr || listId != kProgramListId || index < 0 ||
        index >= plugin->numPrograms()) {
        return V3_INVALID_ARG;
    }
    toUtf16(name, 128, plugin->programName(index));
    return V3_OK;
}

} // namespace qvx::vst3
