// One CLAP plug-in instance: the plug-in record's callbacks, then the audio-ports,
// params, latency, tail, state and preset-load extensions, over the plug-in's public face
// and its description. Parameters are addressed by their index, which is also their CLAP id, and
// carry plain values (the plug-in's own units) as the face shows them to hosts: the bypass
// switch as CLAP's bypass, whose 1 means bypassed; meters read-only, sent to the host as
// parameter value events after each block. Nothing here allocates
// after the instance is built: the meters' last values and the state read from a host's
// stream live inside the instance.
#include "formats/clap/Instance.h"

#include "formats/clap/PresetAbi.h"
#include "formats/clap/Presets.h"

#include "framework/Plugin.h"
#include "framework/PluginList.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace qvx::clap {
namespace {

// The most channels a port may have: the channel pointers of a part of a block live on
// the stack.
constexpr int32_t kMaxChannels = 8;
// Port ids: one main port each way, which may share buffers.
constexpr clap_id kMainPort = 0;
// CLAP hosts see the meters read-only; their writes to them are refused.
constexpr HostWrites kHostWrites = HostWrites::AllButMeters;

struct Instance {
    clap_plugin_t record{};
    const clap_host_t* host = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_preset_load_t* hostPresetLoad = nullptr;
    Plugin* plugin = nullptr;
    int32_t numParameters = 0;
    bool active = false;
    // The meters' values last sent to the host, as bits; a NaN's bits before the first.
    uint32_t sentMeters[kMaxParameters] = {};
    // The indices of the parameters whose role is Meter, found once when the instance is
    // made, so a block looks at the meters only.
    int32_t meters[kMaxParameters] = {};
    int32_t numMeters = 0;
    // The state read from the host's stream: no chunk of the framework is longer.
    uint8_t stateBytes[kMaxStateBytes] = {};

    ~Instance() { delete plugin; }
};

Instance* instanceOf(const clap_plugin_t* plugin) {
    return plugin != nullptr ? static_cast<Instance*>(plugin->plugin_data) : nullptr;
}

bool validParameter(const Instance& instance, clap_id id) {
    return id < static_cast<uint32_t>(instance.numParameters);
}

const Parameter& parameterOf(const Instance& instance, int32_t index) {
    return instance.plugin->parameter(index);
}

uint32_t bitsOf(double value) {
    const auto single = static_cast<float>(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    return bits;
}

void forgetSentMeters(Instance& instance) {
    for (uint32_t& bits : instance.sentMeters) {
        bits = 0x7fc00000u; // a NaN: no meter value equals it
    }
}

// ---- Values: CLAP's value of a parameter and the plug-in's plain value -------------------

// The plug-in's value of parameter `index`, plain. Real-time safe.
double plainValue(const Instance& instance, int32_t index) {
    return instance.plugin->getParameterPlain(index);
}

// Stores a plain value, limited to the range (stepped ones cut to whole numbers); a NaN
// names no value and changes nothing. Real-time safe.
void setPlainValue(Instance& instance, int32_t index, double plain) {
    if (std::isnan(plain)) {
        return;
    }
    instance.plugin->setParameterPlain(
        index, static_cast<float>(parameterOf(instance, index).limitPlain(plain)));
}

// Applies one event from the host; anything but a value of a parameter the host may set
// is passed over. Real-time safe.
void applyEvent(Instance& instance, const clap_event_header_t* header) {
    if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof(clap_event_param_value_t)) {
        return;
    }
    const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
    if (!validParameter(instance, event->param_id)) {
        return;
    }
    const auto index = static_cast<int32_t>(event->param_id);
    const Parameter& p = parameterOf(instance, index);
    if (!p.hostMayWrite(kHostWrites)) {
        return;
    }
    setPlainValue(instance, index, p.hostPlain(event->value));
}

// Sends every meter whose value changed since it was last sent. Real-time safe.
void sendMeters(Instance& instance, const clap_output_events_t* out, uint32_t time) {
    if (out == nullptr || out->try_push == nullptr) {
        return;
    }
    for (int32_t m = 0; m < instance.numMeters; ++m) {
        const int32_t i = instance.meters[m];
        const double value = plainValue(instance, i);
        const uint32_t bits = bitsOf(value);
        if (bits == instance.sentMeters[i]) {
            continue;
        }
        clap_event_param_value_t event{};
        event.header.size = sizeof event;
        event.header.time = time;
        event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        event.header.type = CLAP_EVENT_PARAM_VALUE;
        event.header.flags = CLAP_EVENT_DONT_RECORD; // a reading, not a change to record
        event.param_id = static_cast<clap_id>(i);
        event.cookie = nullptr;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        if (out->try_push(out, &event.header)) {
            instance.sentMeters[i] = bits;
        }
    }
}

// ---- Plug-in record ----------------------------------------------------------------------

bool init(const clap_plugin_t* plugin) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr) {
        return false;
    }
    const clap_host_t* host = instance->host;
    if (host->get_extension != nullptr) {
        instance->hostParams =
            static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
        // The host's preset-load extension, under its id or its older one.
        const char* const presetLoadIds[] = {kClapExtPresetLoad, kClapExtPresetLoadDraft};
        for (const char* id : presetLoadIds) {
            if (instance->hostPresetLoad == nullptr) {
                instance->hostPresetLoad =
                    static_cast<const clap_host_preset_load_t*>(host->get_extension(host, id));
            }
        }
    }
    return true;
}

void destroy(const clap_plugin_t* plugin) {
    delete instanceOf(plugin);
}

bool activate(const clap_plugin_t* plugin, double sampleRate, uint32_t, uint32_t maxFrames) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr || instance->active || !(sampleRate > 0.0) ||
        !std::isfinite(sampleRate) || maxFrames == 0) {
        return false;
    }
    const uint32_t frames = maxFrames < INT32_MAX ? maxFrames : INT32_MAX;
    Plugin& p = *instance->plugin;
    p.setSampleRate(sampleRate);
    p.setMaxBlockSize(static_cast<int32_t>(frames));
    p.activate();
    forgetSentMeters(*instance);
    instance->active = true;
    return true;
}

void deactivate(const clap_plugin_t* plugin) {
    if (Instance* instance = instanceOf(plugin)) {
        instance->active = false;
    }
}

bool startProcessing(const clap_plugin_t* plugin) {
    const Instance* instance = instanceOf(plugin);
    return instance != nullptr && instance->active;
}

void stopProcessing(const clap_plugin_t*) {}

void reset(const clap_plugin_t* plugin) {
    if (Instance* instance = instanceOf(plugin)) {
        instance->plugin->requestReset();
        forgetSentMeters(*instance);
    }
}

// The buffers of one main port with `channels` channels of 32-bit samples, or null.
float** portChannels(const clap_audio_buffer_t* buffers, uint32_t count, int32_t channels) {
    if (buffers == nullptr || count != 1 || buffers[0].data32 == nullptr ||
        buffers[0].channel_count != static_cast<uint32_t>(channels)) {
        return nullptr;
    }
    for (int32_t c = 0; c < channels; ++c) {
        if (buffers[0].data32[c] == nullptr) {
            return nullptr;
        }
    }
    return buffers[0].data32;
}

// Runs frames from..to of the block; the host's channel pointers moved to `from`.
void runPart(Instance& instance, float** inputs, float** outputs, uint32_t from, uint32_t to) {
    if (to <= from) {
        return;
    }
    float* in[kMaxChannels];
    float* out[kMaxChannels];
    const PluginDescription& d = instance.plugin->description();
    for (int32_t c = 0; c < d.numInputs; ++c) {
        in[c] = inputs[c] + from;
    }
    for (int32_t c = 0; c < d.numOutputs; ++c) {
        out[c] = outputs[c] + from;
    }
    instance.plugin->runBlock(in, out, static_cast<int32_t>(to - from));
}

// The block is cut at each parameter event's time, so a value takes effect on its frame.
// Real-time safe: no allocation, lock or system call.
clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* process) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr || process == nullptr || !instance->active) {
        return CLAP_PROCESS_ERROR;
    }
    const PluginDescription& d = instance->plugin->description();
    float** inputs = portChannels(process->audio_inputs, process->audio_inputs_count, d.numInputs);
    float** outputs =
        portChannels(process->audio_outputs, process->audio_outputs_count, d.numOutputs);
    const uint32_t frames = process->frames_count;
    if (inputs == nullptr || outputs == nullptr || frames > static_cast<uint32_t>(INT32_MAX)) {
        return CLAP_PROCESS_ERROR;
    }

    const clap_input_events_t* events = process->in_events;
    const uint32_t count = events != nullptr && events->size != nullptr && events->get != nullptr
                               ? events->size(events)
                               : 0;
    uint32_t done = 0;
    for (uint32_t e = 0; e < count; ++e) {
        const clap_event_header_t* header = events->get(events, e);
        if (header == nullptr) {
            continue;
        }
        // Events come in time order; one out of order takes effect where the block stands.
        const uint32_t time = header->time < frames ? header->time : frames;
        if (time > done) {
            runPart(*instance, inputs, outputs, done, time);
            done = time;
        }
        applyEvent(*instance, header);
    }
    runPart(*instance, inputs, outputs, done, frames);
    if (frames > 0) {
        sendMeters(*instance, process->out_events, frames - 1);
    }
    return CLAP_PROCESS_CONTINUE;
}

const void* getExtension(const clap_plugin_t* plugin, const char* id);

void onMainThread(const clap_plugin_t*) {}

// ---- Audio ports -------------------------------------------------------------------------

uint32_t audioPortCount(const clap_plugin_t* plugin, bool isInput) {
    const Instance* instance = instanceOf(plugin);
    if (instance == nullptr) {
        return 0;
    }
    const PluginDescription& d = instance->plugin->description();
    const int32_t channels = isInput ? d.numInputs : d.numOutputs;
    return channels > 0 ? 1 : 0;
}

bool audioPortInfo(const clap_plugin_t* plugin, uint32_t index, bool isInput,
                   clap_audio_port_info_t* info) {
    const Instance* instance = instanceOf(plugin);
    if (instance == nullptr || info == nullptr || index >= audioPortCount(plugin, isInput)) {
        return false;
    }
    const PluginDescription& d = instance->plugin->description();
    const int32_t channels = isInput ? d.numInputs : d.numOutputs;
    std::memset(info, 0, sizeof *info);
    info->id = kMainPort;
    std::strcpy(info->name, isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = static_cast<uint32_t>(channels);
    info->port_type = channels == 2 ? CLAP_PORT_STEREO : (channels == 1 ? CLAP_PORT_MONO : nullptr);
    info->in_place_pair = kMainPort;
    return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {&audioPortCount, &audioPortInfo};

// ---- Parameters ----------------------------------------------------------------------------

uint32_t paramCount(const clap_plugin_t* plugin) {
    const Instance* instance = instanceOf(plugin);
    return instance != nullptr ? static_cast<uint32_t>(instance->numParameters) : 0;
}

bool paramInfo(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
    const Instance* instance = instanceOf(plugin);
    if (instance == nullptr || info == nullptr || !validParameter(*instance, index)) {
        return false;
    }
    const Parameter& p = parameterOf(*instance, static_cast<int32_t>(index));
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->cookie = nullptr;
    std::strncpy(info->name, p.name, CLAP_NAME_SIZE - 1);
    info->min_value = p.minValue;
    info->max_value = p.maxValue;
    info->default_value = p.hostPlain(p.defaultValue);
    if (p.stepped()) {
        info->flags |= CLAP_PARAM_IS_STEPPED;
    }
    if (p.role == ParamRole::Bypass) {
        info->flags |= CLAP_PARAM_IS_BYPASS;
    }
    if (!p.hostMayWrite(kHostWrites)) {
        info->flags |= CLAP_PARAM_IS_READONLY;
    } else if (p.automatable) {
        info->flags |= CLAP_PARAM_IS_AUTOMATABLE;
    }
    return true;
}

bool paramValue(const clap_plugin_t* plugin, clap_id id, double* value) {
    const Instance* instance = instanceOf(plugin);
    if (instance == nullptr || value == nullptr || !validParameter(*instance, id)) {
        return false;
    }
    const auto index = static_cast<int32_t>(id);
    const Parameter& p = parameterOf(*instance, index);
    // A value the host may set comes as the plain value that maps back to the same cell, so
    // the host sets what it read; a meter as the reading the block sends.
    const double plain = p.hostMayWrite(kHostWrites)
                             ? p.plainForHost(instance->plugin->getParameterNormalized(index))
                             : plainValue(*instance, index);
    *value = p.hostPlain(plain);
    return true;
}

bool valueToText(const clap_plugin_t* plugin, clap_id id, double value, char* display,
                 uint32_t size) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr || display == nullptr || size == 0 || !validParameter(*instance, id)) {
        return false;
    }
    const auto index = static_cast<int32_t>(id);
    const Parameter& p = parameterOf(*instance, index);
    const double plain = p.hostPlain(value);
    // The value as the plug-in would hold it; a NaN names none and shows the default.
    const float held = std::isnan(plain) ? p.defaultValue : static_cast<float>(p.limitPlain(plain));
    return instance->plugin->parameterTextOf(index, p.toNormalized(held), display, size);
}

bool textToValue(const clap_plugin_t* plugin, clap_id id, const char* display, double* value) {
    const Instance* instance = instanceOf(plugin);
    if (instance == nullptr || display == nullptr || value == nullptr ||
        !validParameter(*instance, id)) {
        return false;
    }
    // The plug-in reads its own texts back, in its units.
    const auto index = static_cast<int32_t>(id);
    float plain = 0.0f;
    if (!instance->plugin->parameterValueOf(index, display, plain)) {
        return false;
    }
    *value = parameterOf(*instance, index).hostPlain(plain);
    return true;
}

// Values from the host while no block runs (also with zero frames). Real-time safe.
void paramFlush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                const clap_output_events_t*) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr || in == nullptr || in->size == nullptr || in->get == nullptr) {
        return;
    }
    const uint32_t count = in->size(in);
    for (uint32_t e = 0; e < count; ++e) {
        applyEvent(*instance, in->get(in, e));
    }
}

const clap_plugin_params_t kParams = {&paramCount,  &paramInfo,   &paramValue,
                                      &valueToText, &textToValue, &paramFlush};

// ---- Latency and tail ----------------------------------------------------------------------

uint32_t latency(const clap_plugin_t* plugin) {
    const Instance* instance = instanceOf(plugin);
    const int32_t frames = instance != nullptr ? instance->plugin->latency() : 0;
    return frames > 0 ? static_cast<uint32_t>(frames) : 0u;
}

const clap_plugin_latency_t kLatency = {&latency};

uint32_t tail(const clap_plugin_t* plugin) {
    const Instance* instance = instanceOf(plugin);
    const int32_t frames = instance != nullptr ? instance->plugin->tailSize() : 0;
    return frames > 0 ? static_cast<uint32_t>(frames) : 0u;
}

const clap_plugin_tail_t kTail = {&tail};

// ---- State -----------------------------------------------------------------------------------

bool saveState(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr || stream == nullptr || stream->write == nullptr) {
        return false;
    }
    const StateChunk chunk = instance->plugin->saveState();
    const uint8_t* data = chunk.data;
    size_t size = chunk.size;
    if (data == nullptr || size == 0) {
        return false;
    }
    // A stream may take fewer bytes than offered; it is written until all are taken.
    while (size > 0) {
        const int64_t written = stream->write(stream, data, size);
        if (written <= 0 || static_cast<uint64_t>(written) > size) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Reads the whole stream into the instance's storage; false on a read error or a stream
// longer than any state chunk of the framework.
bool readStream(Instance& instance, const clap_istream_t* stream, size_t& size) {
    size = 0;
    for (;;) {
        uint8_t probe = 0;
        const uint64_t room = sizeof instance.stateBytes - size;
        // Once the storage is full, one more byte tells an over-long stream from its end.
        uint8_t* into = room > 0 ? instance.stateBytes + size : &probe;
        const uint64_t asked = room > 0 ? room : 1;
        const int64_t got = stream->read(stream, into, asked);
        if (got == 0) {
            return true;
        }
        if (got < 0 || static_cast<uint64_t>(got) > asked || room == 0) {
            return false;
        }
        size += static_cast<size_t>(got);
    }
}

// Asks the host to read every value and its text again, after the plug-in set them all.
void rescanValues(const Instance& instance) {
    if (instance.hostParams != nullptr && instance.hostParams->rescan != nullptr) {
        instance.hostParams->rescan(instance.host,
                                    CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    }
}

bool loadState(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr || stream == nullptr || stream->read == nullptr) {
        return false;
    }
    size_t size = 0;
    if (!readStream(*instance, stream, size) ||
        !instance->plugin->loadState(instance->stateBytes, size)) {
        return false;
    }
    rescanValues(*instance);
    return true;
}

const clap_plugin_state_t kState = {&saveState, &loadState};

// ---- Preset load -----------------------------------------------------------------------------

// Why a preset can't be applied, or null when it can: the plug-in's presets are its programs,
// inside it (kind PLUGIN, no location), each named by its load key.
const char* presetRefusal(const Instance& instance, uint32_t kind, const char* location,
                          const char* key) {
    if (kind != kClapPresetLocationPlugin) {
        return "the presets are inside the plug-in: no other kind of location";
    }
    if (location != nullptr) {
        return "the presets are inside the plug-in: no location path";
    }
    if (programOfLoadKey(instance.plugin->description(), key) < 0) {
        return "no program of the plug-in has this load key";
    }
    return nullptr;
}

// Applies the program with that load key as a host's program change does, then tells the
// host: loaded, and every value to be read again. Anything else is refused through the
// host's on_error and changes nothing. Main thread.
bool presetFromLocation(const clap_plugin_t* plugin, uint32_t kind, const char* location,
                        const char* key) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr) {
        return false;
    }
    const clap_host_preset_load_t* hostLoad = instance->hostPresetLoad;
    if (const char* why = presetRefusal(*instance, kind, location, key)) {
        if (hostLoad != nullptr && hostLoad->on_error != nullptr) {
            hostLoad->on_error(instance->host, kind, location, key, 0, why);
        }
        return false;
    }
    instance->plugin->setProgram(programOfLoadKey(instance->plugin->description(), key));
    if (hostLoad != nullptr && hostLoad->loaded != nullptr) {
        hostLoad->loaded(instance->host, kind, location, key);
    }
    rescanValues(*instance);
    return true;
}

const clap_plugin_preset_load_t kPresetLoad = {&presetFromLocation};

const void* getExtension(const clap_plugin_t* plugin, const char* id) {
    if (instanceOf(plugin) == nullptr || id == nullptr) {
        return nullptr;
    }
    const auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
    if (is(CLAP_EXT_AUDIO_PORTS)) {
        return &kAudioPorts;
    }
    if (is(CLAP_EXT_PARAMS)) {
        return &kParams;
    }
    if (is(CLAP_EXT_LATENCY)) {
        return &kLatency;
    }
    if (is(kClapExtTail)) {
        return &kTail;
    }
    if (is(CLAP_EXT_STATE)) {
        return &kState;
    }
    if (is(kClapExtPresetLoad) || is(kClapExtPresetLoadDraft)) {
        return &kPresetLoad;
    }
    return nullptr;
}

} // namespace

const clap_plugin_t* createInstance(const clap_host_t* host,
                                    const clap_plugin_descriptor_t* descriptor,
                                    const PluginEntry& entry) {
    auto* instance = new (std::nothrow) Instance();
    if (instance == nullptr) {
        return nullptr;
    }
    instance->plugin = entry.create();
    if (instance->plugin == nullptr) {
        delete instance;
        return nullptr;
    }
    const PluginDescription& d = instance->plugin->description();
    instance->numParameters = instance->plugin->numParameters();
    for (int32_t i = 0; i < instance->numParameters && i < kMaxParameters; ++i) {
        if (instance->plugin->parameter(i).role == ParamRole::Meter) {
            instance->meters[instance->numMeters++] = i;
        }
    }
    if (d.numInputs < 1 || d.numInputs > kMaxChannels || d.numOutputs < 1 ||
        d.numOutputs > kMaxChannels) {
        delete instance;
        return nullptr;
    }
    forgetSentMeters(*instance);
    instance->host = host;
    clap_plugin_t& record = instance->record;
    record.desc = descriptor;
    record.plugin_data = instance;
    record.init = &init;
    record.destroy = &destroy;
    record.activate = &activate;
    record.deactivate = &deactivate;
    record.start_processing = &startProcessing;
    record.stop_processing = &stopProcessing;
    record.reset = &reset;
    record.process = &process;
    record.get_extension = &getExtension;
    record.on_main_thread = &onMainThread;
    return &record;
}

} // namespace qvx::clap
