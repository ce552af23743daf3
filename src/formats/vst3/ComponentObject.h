// The VST 3 edition's component object, shared by its two halves: Component.cpp (the
// interfaces' function tables, FUnknown, IComponent, IAudioProcessor and what the plug-in
// reports during a block) and Controller.cpp (IEditController and IUnitInfo).
#pragma once

#include "formats/vst3/Interfaces.h"
#include "framework/HostLink.h"
#include "framework/Plugin.h"
#include "framework/PluginList.h"

#include <atomic>
#include <cstdint>

namespace qvx::vst3 {

// The edition's own parameter, beside the plug-in's: selects one of its programs.
constexpr v3_param_id kProgramParameterId = 0x7072676D; // "prgm"
constexpr int32_t kRootUnitId = 0;
// The one bus each way is stereo or, for a plug-in with one channel each way, mono.
constexpr v3_speaker_arrangement kStereo = V3_SPEAKER_L | V3_SPEAKER_R;
constexpr v3_speaker_arrangement kMono = V3_SPEAKER_M;
// VST 3 hosts see the meters read-only; their writes to them are refused.
constexpr HostWrites kHostWrites = HostWrites::AllButMeters;

class Component;
using ComponentFace = Face<Component>;

// Processor and controller in one object; one Face per interface it answers.
class Component final : public HostLink {
public:
    Component();
    ~Component() override { delete plugin; }
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    // Builds the list's plug-in (its one allocation); false when it cannot be built or its
    // channels fit no bus of the edition (one stereo or mono bus each way, alike).
    bool create(const PluginEntry& entry) {
        plugin = entry.create();
        if (plugin == nullptr) {
            return false;
        }
        plugin->linkHost(this);
        const PluginDescription& d = plugin->description();
        channels = d.numInputs;
        return (channels == 1 || channels == 2) && d.numOutputs == channels;
    }

    ComponentFace componentFace;
    ComponentFace processorFace;
    ComponentFace controllerFace;
    ComponentFace unitFace;
    ComponentFace requirementsFace;

    // FUnknown
    v3_result queryInterface(const v3_tuid iid, void** object);
    uint32_t ref() { return refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t unref();

    // IPluginBase
    v3_result initialize() {
        initialized = true;
        return V3_OK;
    }
    v3_result terminate() {
        initialized = false;
        active = false;
        return V3_OK;
    }

    // IComponent
    int32_t busCount(int32_t mediaType, int32_t direction) const;
    v3_result busInfo(int32_t mediaType, int32_t direction, int32_t index, v3_bus_info* info);
    v3_result activateBus(int32_t mediaType, int32_t direction, int32_t index) const;
    v3_result setActive(v3_bool state);
    v3_result loadState(v3_bstream** stream);
    v3_result saveState(v3_bstream** stream);

    // IEditController's own state: the program the host shows, beside the component's state.
    v3_result loadControllerState(v3_bstream** stream);
    v3_result saveControllerState(v3_bstream** stream);

    // IAudioProcessor
    v3_result setBusArrangements(const v3_speaker_arrangement* inputs, int32_t numInputs,
                                 const v3_speaker_arrangement* outputs, int32_t numOutputs) const;
    v3_result busArrangement(int32_t direction, int32_t index,
                             v3_speaker_arrangement* arrangement) const;
    v3_result setupProcessing(const v3_process_setup* setup);
    v3_result process(v3_process_data* data);
    uint32_t latency() const { return static_cast<uint32_t>(plugin->latency()); }
    uint32_t tail() const { return static_cast<uint32_t>(plugin->tailSize()); }

    // IEditController
    int32_t parameterCount() const {
        return plugin->numParameters() + (plugin->numPrograms() > 0 ? 1 : 0);
    }
    v3_result parameterInfo(int32_t index, v3_param_info* info) const;
    v3_result textForValue(v3_param_id id, double value, int16_t* text) const;
    v3_result valueForText(v3_param_id id, const int16_t* text, double* value) const;
    double toPlain(v3_param_id id, double value) const;
    double toNormalized(v3_param_id id, double plain) const;
    double value(v3_param_id id) const;
    v3_result setValue(v3_param_id id, double value);

    // IUnitInfo
    int32_t programListCount() const { return plugin->numPrograms() > 0 ? 1 : 0; }
    v3_result unitInfo(int32_t index, v3_unit_info* info) const;
    v3_result programListInfo(int32_t index, v3_program_list_info* info) const;
    v3_result programName(int32_t listId, int32_t index, int16_t* name) const;

    // HostLink: what the plug-in reports during a block goes out as output changes.
    void parameterReported(int32_t index, float normalized) override;
    void readTransport(ProcessBlock& block) override;
    void sendMidi(const MidiMessage*, int32_t) override {}

private:
    bool isPluginParameter(v3_param_id id) const {
        return id < static_cast<v3_param_id>(plugin->numParameters());
    }
    bool isProgramParameter(v3_param_id id) const {
        return id == kProgramParameterId && plugin->numPrograms() > 0;
    }
    int32_t programIndexOf(double value) const;
    double programValueOf(int32_t index) const;
    // A value the host sets, from the controller or, on the audio thread, the processor.
    void applyHostValue(v3_param_id id, double value);
    void applyInputChanges(v3_param_changes** changes);

    v3_speaker_arrangement arrangement() const { return channels == 1 ? kMono : kStereo; }

    std::atomic<uint32_t> refs{1};
    Plugin* plugin = nullptr; // owned
    int32_t channels = 2;     // of the bus each way
    bool initialized = false;
    bool active = false;
    bool setUp = false;
    // Set on the audio thread for the length of one process call.
    v3_param_changes** outputChanges = nullptr;
    const v3_process_context* context = nullptr;
    // A state the host hands in is read here whole before the plug-in loads it: nothing is
    // allocated after the instance. No state of the plug-in is larger.
    uint8_t stateBytes[kMaxStateBytes] = {};
};

inline Component& of(void* self) {
    return ownerOf<Component>(self);
}

} // namespace qvx::vst3
