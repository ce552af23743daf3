// Refused allocations, in the manner of SQLite's out-of-memory tests: for every
// host action of every edition, the plug-in's 1st, 2nd, ... allocation inside
// that action is refused (once, and then from that one on), until the action
// runs through without a refusal. Each attempt runs in a child process, so an
// attempt that ends the process is seen and named rather than ending the test.
// Every attempt must
//   - leave the process running;
//   - answer either what the action answers without a refusal or the action's
//     failure answer (null, 0, an empty text);
//   - leave the instance, when there is one, processing and answering exactly
//     like a never-refused instance that did the action (after a correct answer)
//     or did not do it (after a failure answer; either, for actions without one);
//   - free what it built when making an instance fails, and everything when the
//     instance is closed.
// Actions that must not allocate at all are run once more with every allocation
// refused. Each test prints how many allocations its action makes (a line starting
// with QUESSA_ALLOCATIONS) and one line per kind of broken attempt.
//
// Every action on a plug-in runs on both plug-ins of the libraries: on Quessa
// (faults.Actions/...) and on Quessa Mono, one channel each way (faults.MonoActions/...).
// Actions of a library as a whole (its factories, the CLAP preset discovery) run once.
//
// The plug-in libraries are driven through their C entry points only
// (VSTPluginMain and the effect record; lv2_descriptor; GetPluginFactory and the
// VST 3 interfaces; clap_entry, its factories, the plug-in record and the preset
// provider), loaded with dlopen, so that their heap calls reach this program's
// allocator (FaultyHeap.h).
#include "clap/Events.h"
#include "formats/clap/PresetAbi.h"
#include "formats/vst2/vst2.h"
#include "heap/FaultyHeap.h"
#include "lv2/InlineDisplay.h"
#include "lv2/Instance.h"
#include "lv2/Library.h"
#include "vst3/Changes.h"
#include "vst3/Factory.h"
#include "vst3/Process.h"
#include "vst3/Stream.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quessa::faults {
namespace {

using Parts = std::vector<std::string>;

// ---- The editions ----------------------------------------------------------------------

// The plug-ins of the libraries, in the order of their list: Quessa and Quessa Mono. A
// VST 2.x library carries one of them; LV2's descriptor, VST 3's class and the CLAP
// factory's descriptor at the plug-in's index are that plug-in.
struct Plugin {
    uint32_t index;
    int32_t channels; // each way
    const char* vst2Library;
};
constexpr Plugin kQuessa{0, 2, QUESSA_VST2_LIBRARY};
constexpr Plugin kQuessaMono{1, 1, QUESSA_VST2_MONO_LIBRARY};

using VstEntry = vst2::AEffect* (*)(vst2::HostCallback);

VstEntry vstLoad(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return handle == nullptr ? nullptr : reinterpret_cast<VstEntry>(dlsym(handle, "VSTPluginMain"));
}

// Both libraries, loaded once in the test process, before any child is made: the
// libraries' own start-up is nobody's action.
VstEntry vstEntry(const Plugin& plugin) {
    static const VstEntry entries[] = {vstLoad(kQuessa.vst2Library),
                                       vstLoad(kQuessaMono.vst2Library)};
    return entries[plugin.index];
}

// The LV2 library stays loaded for the whole program, its descriptors with it.
const lv2host::Library& lv2Library() {
    static const lv2host::Library library(QUESSA_LV2_BUNDLE "/quessa.so");
    return library;
}

const LV2_Descriptor* lv2Descriptor(const Plugin& plugin) {
    static const LV2_Descriptor* descriptors[] = {lv2Library().descriptor(kQuessa.index),
                                                  lv2Library().descriptor(kQuessaMono.index)};
    return descriptors[plugin.index];
}

// The CLAP library's entry record. Loading runs the library's own start-up (its
// constant descriptor); init, the factory and everything after are actions.
const clap_plugin_entry_t* clapEntry() {
    static const clap_plugin_entry_t* entry = [] {
        void* handle = dlopen(QUESSA_CLAP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        return handle == nullptr
                   ? nullptr
                   : static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    }();
    return entry;
}

using Vst3Entry = void* (*)();

// The VST 3 library's factory function; the module entry runs here, once, too.
Vst3Entry vst3Entry() {
    static Vst3Entry entry = [] {
        void* handle = dlopen(QUESSA_VST3_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return static_cast<Vst3Entry>(nullptr);
        }
        const auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        if (moduleEntry == nullptr || !moduleEntry(handle)) {
            return static_cast<Vst3Entry>(nullptr);
        }
        return reinterpret_cast<Vst3Entry>(dlsym(handle, "GetPluginFactory"));
    }();
    return entry;
}

// The host callback: answers the version, and 0 to the rest (no time, meter
// reports noted and dropped). What it does is not the plug-in's.
intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    HostCall host;
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// The LV2 edition's ports: audio in and out (two each for Quessa, one each for Quessa
// Mono), ten control inputs, two meters and the latency.
constexpr uint32_t kLv2Meters = 2;
lv2host::PortLayout lv2Ports(const Plugin& plugin) {
    const auto channels = static_cast<uint32_t>(plugin.channels);
    return {channels, channels, 10, kLv2Meters};
}
// Plain values of the control inputs: threshold low enough that the probe's
// signal is cut, the rest at their defaults.
constexpr float kLv2Controls[] = {0.0f, 5000.0f, -36.0f, 12.0f, 1.0f,
                                  0.0f, 55.0f,   1.0f,   0.0f,  1.0f};

constexpr int32_t kBlock = 512;
constexpr int32_t kProbeBlocks = 3;

// The host's VST 3 objects. Their functions run as HostCalls, so what the host allocates (a
// state stream growing) is never counted as the plug-in's.
using Vst3Stream = vst3host::BasicStream<HostCall>;
using Vst3Changes = vst3host::BasicChanges<HostCall>;

// What a host's indexer is told by a preset provider, as text, one declaration after
// another. Its calls run as HostCalls: what the host keeps is not the plug-in's.
struct PresetIndexer {
    clap_preset_discovery_indexer_t record{};
    std::string declared;
    PresetIndexer() {
        using I = const clap_preset_discovery_indexer_t*;
        record.clap_version = CLAP_VERSION;
        record.name = "fault injection";
        record.vendor = "";
        record.url = "";
        record.version = "1";
        record.indexer_data = this;
        record.declare_filetype = [](I i, const clap_preset_discovery_filetype_t*) {
            HostCall host;
            static_cast<PresetIndexer*>(i->indexer_data)->declared += "file type|";
            return true;
        };
        record.declare_location = [](I i, const clap_preset_discovery_location_t* l) {
            HostCall host;
            std::string& text = static_cast<PresetIndexer*>(i->indexer_data)->declared;
            text += "location " + std::to_string(l->flags) + " " + std::to_string(l->kind) + " " +
                    (l->name != nullptr ? l->name : "(no name)") + " " +
                    (l->location != nullptr ? l->location : "(inside)") + "|";
            return true;
        };
        record.declare_soundpack = [](I i, const clap_preset_discovery_soundpack_t*) {
            HostCall host;
            static_cast<PresetIndexer*>(i->indexer_data)->declared += "sound pack|";
            return true;
        };
        record.get_extension = [](I, const char*) -> const void* {
            HostCall host;
            return nullptr;
        };
    }
    PresetIndexer(const PresetIndexer&) = delete;
    PresetIndexer& operator=(const PresetIndexer&) = delete;
};

// What a host's metadata receiver is told of the presets at one location, as text.
struct PresetReceiver {
    clap_preset_discovery_metadata_receiver_t record{};
    std::string heard;
    PresetReceiver() {
        using R = const clap_preset_discovery_metadata_receiver_t*;
        record.receiver_data = this;
        record.on_error = [](R r, int32_t error, const char* message) {
            HostCall host;
            of(r) +=
                "error " + std::to_string(error) + " " + (message != nullptr ? message : "") + "|";
        };
        record.begin_preset = [](R r, const char* name, const char* key) {
            HostCall host;
            of(r) += std::string("|") + (name != nullptr ? name : "(no name)") + " " +
                     (key != nullptr ? key : "(no key)");
            return true;
        };
        record.add_plugin_id = [](R r, const clap_universal_plugin_id_t* id) {
            HostCall host;
            of(r) += std::string(" ") + id->abi + ":" + id->id;
        };
        record.set_soundpack_id = [](R r, const char*) { other(r); };
        record.set_flags = [](R r, uint32_t flags) {
            HostCall host;
            of(r) += " flags " + std::to_string(flags);
        };
        record.add_creator = [](R r, const char*) { other(r); };
        record.set_description = [](R r, const char*) { other(r); };
        record.set_timestamps = [](R r, uint64_t, uint64_t) { other(r); };
        record.add_feature = [](R r, const char*) { other(r); };
        record.add_extra_info = [](R r, const char*, const char*) { other(r); };
    }
    PresetReceiver(const PresetReceiver&) = delete;
    PresetReceiver& operator=(const PresetReceiver&) = delete;

private:
    static std::string& of(const clap_preset_discovery_metadata_receiver_t* r) {
        return static_cast<PresetReceiver*>(r->receiver_data)->heard;
    }
    static void other(const clap_preset_discovery_metadata_receiver_t* r) {
        HostCall host;
        of(r) += " (other)";
    }
};

// A preset-load request: where a preset lives and its key; null texts are null pointers.
struct PresetRequest {
    uint32_t kind;
    const char* location;
    const char* key;
};

std::string textOf(const char* text) {
    return text != nullptr ? "\"" + std::string(text) + "\"" : "null";
}
std::string describe(uint32_t kind, const char* location, const char* key) {
    return std::to_string(kind) + ", " + textOf(location) + ", " + textOf(key);
}

// One child's world: the instances and the host's buffers.
struct Session {
    const Plugin& tested;
    vst2::AEffect* effect = nullptr; // the instance under test
    vst2::AEffect* other = nullptr;  // an instance beside it
    std::vector<uint8_t> chunk;      // a chunk of another instance, for effSetChunk

    // The LV2 instance under test and one beside it, for the LV2 actions (lv2Prepare). The host
    // makes no heap call in their instantiate, connections, runs and cleanup: every one counted
    // there is the plug-in's.
    std::optional<lv2host::Instance> lv2, otherLv2;
    bool active = false; // the VST 3 component

    bool clapReady = false; // clap_entry's init answered true
    const clap_plugin_factory_t* factory = nullptr;
    std::string clapId;                    // the factory's one plug-in
    const clap_plugin_t* plugin = nullptr; // the instance under test
    const clap_plugin_t* otherPlugin = nullptr;
    bool pluginInitialised = false, clapActive = false, clapProcessing = false;
    std::string clapState; // a state of another instance, for the state extension's load
    clap_host_t clapHost{};
    // The id under which the host offers its preset-load extension (none when null), and
    // what the plug-in told it there.
    const char* presetLoadId = nullptr;
    clap_host_preset_load_t presetLoadHost{};
    std::string presetHeard;
    // The preset discovery: the factory (under the id asked for), the provider made for the
    // host's indexer.
    const char* presetFactoryId = kClapPresetDiscoveryFactoryId;
    const clap_preset_discovery_factory_t* presetFactory = nullptr;
    std::string providerId;
    const clap_preset_discovery_provider_t* provider = nullptr;
    bool providerInitialised = false;
    PresetIndexer indexer;
    claphost::InputEvents events;
    claphost::OutputEvents sent;
    v3_plugin_factory** vst3Factory = nullptr;
    v3_tuid classId = {};
    v3_component** component = nullptr; // the instance under test
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
    v3_component** otherComponent = nullptr; // an instance beside it
    v3_param_id programId = 0;               // the controller's program-change parameter
    bool initialized = false, setUp = false, processing = false;
    std::string state; // a state of another instance, for set_state
    Vst3Changes inputChanges, outputChanges;

    std::vector<float> in[2], out[2];
    int32_t position = 0; // frames of the test signal used so far

    explicit Session(const Plugin& plugin) : tested(plugin) {
        for (auto& channel : in) {
            channel.assign(kBlock, 0.0f);
        }
        for (auto& channel : out) {
            channel.assign(kBlock, 0.0f);
        }
        clapHost.clap_version = CLAP_VERSION;
        clapHost.host_data = this;
        clapHost.name = "fault injection";
        clapHost.vendor = "";
        clapHost.url = "";
        clapHost.version = "1";
        clapHost.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            HostCall host;
            const auto* s = static_cast<const Session*>(h->host_data);
            return s->presetLoadId != nullptr && std::strcmp(id, s->presetLoadId) == 0
                       ? &s->presetLoadHost
                       : nullptr;
        };
        presetLoadHost.on_error = [](const clap_host_t* h, uint32_t kind, const char* location,
                                     const char* key, int32_t, const char*) {
            HostCall host;
            static_cast<Session*>(h->host_data)->presetHeard +=
                " on_error(" + describe(kind, location, key) + ")";
        };
        presetLoadHost.loaded = [](const clap_host_t* h, uint32_t kind, const char* location,
                                   const char* key) {
            HostCall host;
            static_cast<Session*>(h->host_data)->presetHeard +=
                " loaded(" + describe(kind, location, key) + ")";
        };
        clapHost.request_restart = [](const clap_host_t*) { HostCall host; };
        clapHost.request_process = [](const clap_host_t*) { HostCall host; };
        clapHost.request_callback = [](const clap_host_t*) { HostCall host; };
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The next block of the test signal: hiss with a 6 kHz whistle.
    void nextBlock() {
        for (int32_t n = 0; n < kBlock; ++n, ++position) {
            uint32_t seed = static_cast<uint32_t>(position) * 2654435761u + 12345u;
            seed ^= seed >> 13;
            seed *= 1664525u;
            const float noise =
                static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / 8388608.0f;
            const float tone = std::sin(0.8545f * static_cast<float>(position));
            in[0][static_cast<size_t>(n)] = 0.3f * noise + 0.4f * tone;
            in[1][static_cast<size_t>(n)] = 0.3f * noise - 0.4f * tone;
        }
        for (auto& channel : out) {
            std::fill(channel.begin(), channel.end(), 0.0f);
        }
    }
    // The plug-in's output channels.
    std::string outputBytes() const {
        std::string bytes;
        for (int32_t c = 0; c < tested.channels; ++c) {
            bytes.append(reinterpret_cast<const char*>(out[c].data()),
                         out[c].size() * sizeof(float));
        }
        return bytes;
    }
};

// ---- Calls into the plug-in, each one a PluginCall ----------------------------------

vst2::AEffect* vstCreate(const Session& s) {
    const VstEntry entry = vstEntry(s.tested);
    PluginCall call;
    return entry(&hostCallback);
}

intptr_t dispatch(vst2::AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                  void* ptr = nullptr, float opt = 0.0f) {
    PluginCall call;
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

float vstGet(vst2::AEffect* effect, int32_t index) {
    PluginCall call;
    return effect->getParameter(effect, index);
}

void vstSet(vst2::AEffect* effect, int32_t index, float value) {
    PluginCall call;
    effect->setParameter(effect, index, value);
}

void vstProcess(Session& s) {
    s.nextBlock();
    float* inputs[2] = {s.in[0].data(), s.in[1].data()};
    float* outputs[2] = {s.out[0].data(), s.out[1].data()};
    PluginCall call;
    s.effect->processReplacing(s.effect, inputs, outputs, kBlock);
}

// A text request into a buffer with room to spare: the text up to its NUL, or
// a note when there is none within `bound` characters.
std::string vstText(vst2::AEffect* effect, int32_t opcode, int32_t index, size_t bound) {
    char buffer[256];
    std::memset(buffer, 0x55, sizeof buffer);
    dispatch(effect, opcode, index, 0, buffer);
    const void* end = std::memchr(buffer, 0, bound + 1);
    if (end == nullptr) {
        return "<not terminated within " + std::to_string(bound) + " characters>";
    }
    return std::string(buffer);
}

std::string vstChunk(vst2::AEffect* effect) {
    void* data = nullptr;
    const intptr_t size = dispatch(effect, vst2::effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) {
        return "0";
    }
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

// The LV2 instances of the session, not made yet; the one under test with the control values
// above.
void lv2Prepare(Session& s) {
    for (auto* instance : {&s.lv2, &s.otherLv2}) {
        instance->emplace(lv2Descriptor(s.tested), lv2Ports(s.tested), QUESSA_LV2_BUNDLE);
    }
    for (uint32_t i = 0; i < sizeof kLv2Controls / sizeof kLv2Controls[0]; ++i) {
        s.lv2->control(i) = kLv2Controls[i];
    }
}

// The LV2 instance under test is made and not cleaned up.
bool lv2Instance(const Session& s) {
    return s.lv2 && s.lv2->ok();
}

// The host's queue_draw, given to every LV2 instance as Ardour gives it; its calls only count.
lv2host::InlineDisplayHost& lv2Display() {
    static lv2host::InlineDisplayHost host;
    return host;
}

bool lv2Instantiate(lv2host::Instance& instance) {
    PluginCall call;
    return instance.instantiate(48000.0, lv2Display().features());
}

void lv2Connect(Session& s) {
    float* inputs[2] = {s.in[0].data(), s.in[1].data()};
    float* outputs[2] = {s.out[0].data(), s.out[1].data()};
    PluginCall call;
    s.lv2->connectAudio(inputs, outputs);
    s.lv2->connectControls();
}

void lv2Activate(Session& s) {
    PluginCall call;
    s.lv2->activate();
}

void lv2Run(Session& s) {
    s.nextBlock();
    PluginCall call;
    s.lv2->run(kBlock);
}

void lv2Deactivate(Session& s) {
    PluginCall call;
    s.lv2->deactivate();
}

void lv2Cleanup(Session& s) {
    PluginCall call;
    s.lv2->cleanup();
}

// The inline display's picture at a strip's size: its size and pixels, or "null".
std::string lv2Render(const Session& s, uint32_t width, uint32_t maxHeight) {
    const lv2host::InlineDisplaySurface* image = nullptr;
    {
        PluginCall call;
        image = lv2host::InlineDisplayHost::render(*s.lv2, width, maxHeight);
    }
    if (image == nullptr) {
        return "null";
    }
    std::string picture = std::to_string(image->width) + "x" + std::to_string(image->height) + ":";
    for (int y = 0; y < image->height; ++y) {
        picture.append(reinterpret_cast<const char*>(image->data) + y * image->stride,
                       static_cast<size_t>(image->width) * 4);
    }
    return picture;
}

std::string lv2Outputs(const Session& s) {
    std::string bytes = s.outputBytes();
    float values[kLv2Meters + 1]; // the meters and the latency
    for (uint32_t m = 0; m < kLv2Meters; ++m) {
        values[m] = s.lv2->meter(m);
    }
    values[kLv2Meters] = s.lv2->latency();
    bytes.append(reinterpret_cast<const char*>(values), sizeof values);
    return bytes;
}

std::string bitsOf(float value);

// The CLAP host's streams: bytes in the test's own string, handed over in pieces of at
// most 1000 bytes, as hosts' streams may.
struct OutStream {
    clap_ostream_t stream{};
    std::string bytes;
    OutStream() {
        stream.ctx = this;
        stream.write = [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
            HostCall host;
            const uint64_t n = size < 1000 ? size : 1000;
            static_cast<OutStream*>(s->ctx)->bytes.append(static_cast<const char*>(data), n);
            return static_cast<int64_t>(n);
        };
    }
};
struct InStream {
    clap_istream_t stream{};
    const std::string& bytes;
    size_t at = 0;
    explicit InStream(const std::string& source) : bytes(source) {
        stream.ctx = this;
        stream.read = [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
            HostCall host;
            auto* self = static_cast<InStream*>(s->ctx);
            uint64_t n = self->bytes.size() - self->at;
            n = n < size ? n : size;
            n = n < 1000 ? n : 1000;
            std::memcpy(data, self->bytes.data() + self->at, n);
            self->at += n;
            return static_cast<int64_t>(n);
        };
    }
};

bool clapInit() {
    PluginCall call;
    return clapEntry()->init(QUESSA_CLAP_LIBRARY);
}

const clap_plugin_factory_t* clapFactory() {
    PluginCall call;
    return static_cast<const clap_plugin_factory_t*>(
        clapEntry()->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

const clap_plugin_t* clapCreate(Session& s) {
    PluginCall call;
    return s.factory->create_plugin(s.factory, &s.clapHost, s.clapId.c_str());
}

template <typename Extension>
const Extension* clapExtension(const clap_plugin_t* plugin, const char* id) {
    PluginCall call;
    return static_cast<const Extension*>(plugin->get_extension(plugin, id));
}

bool clapPluginInit(Session& s) {
    PluginCall call;
    s.pluginInitialised = s.plugin->init(s.plugin);
    return s.pluginInitialised;
}

bool clapActivate(Session& s) {
    PluginCall call;
    s.clapActive = s.plugin->activate(s.plugin, 48000.0, 1, kBlock);
    return s.clapActive;
}

bool clapStart(Session& s) {
    PluginCall call;
    s.clapProcessing = s.plugin->start_processing(s.plugin);
    return s.clapProcessing;
}

// One block with the queued events; the status, the audio and the meters sent.
std::string clapProcess(Session& s) {
    s.nextBlock();
    float* inputs[2] = {s.in[0].data(), s.in[1].data()};
    float* outputs[2] = {s.out[0].data(), s.out[1].data()};
    clap_audio_buffer_t in{};
    in.data32 = inputs;
    in.channel_count = static_cast<uint32_t>(s.tested.channels);
    clap_audio_buffer_t out{};
    out.data32 = outputs;
    out.channel_count = static_cast<uint32_t>(s.tested.channels);
    clap_process_t process{};
    process.steady_time = -1;
    process.frames_count = kBlock;
    process.audio_inputs = &in;
    process.audio_outputs = &out;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = s.events.list();
    process.out_events = s.sent.list();
    s.sent.clear();
    clap_process_status status = CLAP_PROCESS_ERROR;
    {
        PluginCall call;
        status = s.plugin->process(s.plugin, &process);
    }
    s.events.clear();
    std::string result = std::to_string(status) + " " + s.outputBytes();
    for (uint32_t i = 0; i < s.sent.count(); ++i) {
        result += " " + std::to_string(s.sent.value(i).param_id) + "=" +
                  bitsOf(static_cast<float>(s.sent.value(i).value));
    }
    return result;
}

void clapFlush(Session& s) {
    const auto* params = clapExtension<clap_plugin_params_t>(s.plugin, CLAP_EXT_PARAMS);
    s.sent.clear();
    PluginCall call;
    params->flush(s.plugin, s.events.list(), s.sent.list());
    s.events.clear();
}

// A saved state, or "false".
std::string clapSave(const clap_plugin_t* plugin) {
    const auto* state = clapExtension<clap_plugin_state_t>(plugin, CLAP_EXT_STATE);
    OutStream stream;
    bool saved = false;
    {
        PluginCall call;
        saved = state->save(plugin, &stream.stream);
    }
    return saved ? stream.bytes : "false";
}

bool clapLoad(const clap_plugin_t* plugin, const std::string& bytes) {
    const auto* state = clapExtension<clap_plugin_state_t>(plugin, CLAP_EXT_STATE);
    InStream stream(bytes);
    PluginCall call;
    return state->load(plugin, &stream.stream);
}

uint32_t clapParamCount(const clap_plugin_t* plugin) {
    const auto* params = clapExtension<clap_plugin_params_t>(plugin, CLAP_EXT_PARAMS);
    PluginCall call;
    return params->count(plugin);
}

// Every parameter's value (its bits), or "refused".
Parts clapValues(const clap_plugin_t* plugin) {
    const auto* params = clapExtension<clap_plugin_params_t>(plugin, CLAP_EXT_PARAMS);
    Parts parts;
    for (uint32_t i = 0; i < clapParamCount(plugin); ++i) {
        double value = 0.0;
        bool got = false;
        {
            PluginCall call;
            got = params->get_value(plugin, i, &value);
        }
        parts.push_back(got ? bitsOf(static_cast<float>(value)) : "refused");
    }
    return parts;
}

// Every parameter's text of its current value, or "refused".
Parts clapTexts(const clap_plugin_t* plugin) {
    const auto* params = clapExtension<clap_plugin_params_t>(plugin, CLAP_EXT_PARAMS);
    Parts parts;
    for (uint32_t i = 0; i < clapParamCount(plugin); ++i) {
        double value = 0.0;
        char text[CLAP_NAME_SIZE];
        std::memset(text, 0x55, sizeof text);
        bool shown = false;
        {
            PluginCall call;
            shown = params->get_value(plugin, i, &value) &&
                    params->value_to_text(plugin, i, value, text, sizeof text);
        }
        parts.push_back(!shown                                         ? "refused"
                        : std::memchr(text, 0, sizeof text) == nullptr ? "<not terminated>"
                                                                       : text);
    }
    return parts;
}

// ---- CLAP presets ---------------------------------------------------------------------

// The preset-discovery factory under the session's id, and the id of its provider.
void clapDiscoveryFactory(Session& s) {
    const clap_preset_discovery_provider_descriptor_t* d = nullptr;
    {
        PluginCall call;
        s.presetFactory = static_cast<const clap_preset_discovery_factory_t*>(
            clapEntry()->get_factory(s.presetFactoryId));
        if (s.presetFactory != nullptr && s.presetFactory->count(s.presetFactory) > 0) {
            d = s.presetFactory->get_descriptor(s.presetFactory, 0);
        }
    }
    s.providerId = d != nullptr && d->id != nullptr ? d->id : "";
}

const clap_preset_discovery_provider_t* clapCreateProvider(Session& s) {
    PluginCall call;
    return s.presetFactory->create(s.presetFactory, &s.indexer.record, s.providerId.c_str());
}

bool clapProviderInit(Session& s) {
    PluginCall call;
    s.providerInitialised = s.provider->init(s.provider);
    return s.providerInitialised;
}

// get_metadata's answer for a location, and what the receiver heard.
std::string clapMetadata(const Session& s, uint32_t kind, const char* location) {
    PresetReceiver receiver;
    bool listed = false;
    {
        PluginCall call;
        listed = s.provider->get_metadata(s.provider, kind, location, &receiver.record);
    }
    return (listed ? "true" : "false") + receiver.heard;
}

// The programs' load keys, in the order of the list.
const char* const kProgramKeys[] = {"default",        "vocal-ess",       "tight-hats",
                                    "crash-and-ride", "harsh-overheads", "drum-bus-air",
                                    "mix-bus"};

// Requests no program answers: the presets are inside the plug-in (kind PLUGIN, no
// location), each under its key.
const PresetRequest kRefusedPresets[] = {
    {kClapPresetLocationPlugin, nullptr, "Tight Hats"}, // a name, not a key
    {kClapPresetLocationPlugin, nullptr, "tight-hat"},
    {kClapPresetLocationPlugin, nullptr, "VOCAL-ESS"},
    {kClapPresetLocationPlugin, nullptr, "mix-bus "},
    {kClapPresetLocationPlugin, nullptr, ""},
    {kClapPresetLocationPlugin, nullptr, nullptr},
    {kClapPresetLocationFile, nullptr, "vocal-ess"},
    {kClapPresetLocationFile, "/presets/vocal-ess.clap-preset", "vocal-ess"},
    {kClapPresetLocationPlugin, "", "mix-bus"},
    {kClapPresetLocationPlugin, "/presets", "default"},
    {2, nullptr, "default"},
    {UINT32_MAX, nullptr, "default"},
};

// One request through the plug-in's preset-load extension, under the id the host offers its
// own (the current id when it offers none): the answer and what the host heard.
std::string clapPresetLoad(Session& s, const PresetRequest& request) {
    const auto* load = clapExtension<clap_plugin_preset_load_t>(
        s.plugin, s.presetLoadId != nullptr ? s.presetLoadId : kClapExtPresetLoad);
    s.presetHeard.clear();
    bool loaded = false;
    {
        PluginCall call;
        loaded = load->from_location(s.plugin, request.kind, request.location, request.key);
    }
    return (loaded ? "true" : "false") + s.presetHeard;
}

// Every refused request, every program by its key, every refused request again: each
// answer with what the host heard, the values after it and, for a refusal, whether the
// state changed. The first part is "as asked" when each program loaded and each refusal
// left the state as it was, the host hearing of each exactly once when it listens; else
// the first request that went otherwise.
Parts clapPresetRequests(Session& s) {
    Parts parts{"as asked"};
    const auto request = [&](const PresetRequest& r, bool known) {
        const std::string before = known ? std::string() : clapSave(s.plugin);
        std::string got = clapPresetLoad(s, r);
        if (!known && clapSave(s.plugin) != before) {
            got += " (the state changed)";
        }
        std::string expected = known ? "true" : "false";
        if (s.presetLoadId != nullptr) {
            expected +=
                (known ? " loaded(" : " on_error(") + describe(r.kind, r.location, r.key) + ")";
        }
        if (got != expected && parts[0] == "as asked") {
            parts[0] = describe(r.kind, r.location, r.key) + ": " + got;
        }
        got += " ";
        for (const std::string& v : clapValues(s.plugin)) {
            got += v;
        }
        parts.push_back(got);
    };
    for (const PresetRequest& r : kRefusedPresets) {
        request(r, false);
    }
    for (const char* key : kProgramKeys) {
        request({kClapPresetLocationPlugin, nullptr, key}, true);
    }
    for (const PresetRequest& r : kRefusedPresets) {
        request(r, false);
    }
    return parts;
}

// ---- VST 3 calls --------------------------------------------------------------------

// "id=value " for every parameter the plug-in wrote a change of, in the order it wrote them;
// the last point of the block stands for the block.
std::string written(const Vst3Changes& changes) {
    std::string text;
    for (int32_t i = 0; i < changes.count; ++i) {
        const Vst3Changes::Queue& q = changes.queues[i];
        char item[48];
        std::snprintf(item, sizeof item, "%u=%.9g ", static_cast<unsigned>(q.id),
                      q.count > 0 ? q.values[q.count - 1] : -1.0);
        text += item;
    }
    return text;
}

std::string bitsOf(float value);

std::string rcText(v3_result rc) {
    switch (rc) {
    case V3_OK:
        return "ok";
    case V3_FALSE:
        return "false";
    case V3_NOMEM:
        return "out of memory";
    default:
        return "result " + std::to_string(static_cast<long long>(rc));
    }
}

void vst3Factory(Session& s) {
    PluginCall call;
    s.vst3Factory = static_cast<v3_plugin_factory**>(vst3Entry()());
    v3_class_info info{};
    if (s.vst3Factory != nullptr &&
        v3_cpp_obj(s.vst3Factory)
                ->get_class_info(s.vst3Factory, static_cast<int32_t>(s.tested.index), &info) ==
            V3_OK) {
        std::memcpy(s.classId, info.class_id, sizeof s.classId);
    }
}

// A new component through the factory: "component", or "null" with the failure answer
// (out of memory or false) and no object, or what else came back.
std::string vst3Create(Session& s, v3_component**& component) {
    if (s.vst3Factory == nullptr) {
        vst3Factory(s);
    }
    v3_result rc = V3_OK;
    {
        PluginCall call;
        rc = vst3host::createComponent(s.vst3Factory, s.classId, component);
    }
    if (rc == V3_OK && component != nullptr) {
        return "component";
    }
    if ((rc == V3_NOMEM || rc == V3_FALSE) && component == nullptr) {
        return "null";
    }
    return rcText(rc) + (component != nullptr ? " with an object" : " without an object");
}

template <class T> T** vst3Query(v3_component** component, const v3_tuid iid) {
    PluginCall call;
    return vst3host::query<T>(component, iid);
}

// The processor and controller faces of the component and its program-change parameter.
void vst3Faces(Session& s) {
    s.processor = vst3Query<v3_audio_processor>(s.component, v3_audio_processor_iid);
    s.controller = vst3Query<v3_edit_controller>(s.component, v3_edit_controller_iid);
    if (s.controller == nullptr) {
        return;
    }
    PluginCall call;
    const v3_param_id program = vst3host::programParameter(s.controller);
    if (program != vst3host::kNoParameter) {
        s.programId = program;
    }
}

v3_result vst3Initialize(Session& s) {
    PluginCall call;
    const v3_result rc = v3_cpp_obj_initialize(s.component, nullptr);
    s.initialized = rc == V3_OK;
    return rc;
}

v3_result vst3Setup(Session& s) {
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, kBlock, 48000.0};
    PluginCall call;
    const v3_result rc = v3_cpp_obj(s.processor)->setup_processing(s.processor, &setup);
    s.setUp = rc == V3_OK;
    return rc;
}

v3_result vst3SetActive(Session& s, bool on) {
    PluginCall call;
    const v3_result rc = v3_cpp_obj(s.component)->set_active(s.component, on ? 1 : 0);
    if (rc == V3_OK) {
        s.active = on;
    }
    return rc;
}

v3_result vst3SetProcessing(Session& s, bool on) {
    PluginCall call;
    const v3_result rc = v3_cpp_obj(s.processor)->set_processing(s.processor, on ? 1 : 0);
    s.processing = on;
    return rc;
}

// One block with the input changes set for it; the output changes stay for a look.
v3_result vst3Process(Session& s) {
    s.nextBlock();
    float* inputs[2] = {s.in[0].data(), s.in[1].data()};
    float* outputs[2] = {s.out[0].data(), s.out[1].data()};
    vst3host::ProcessData block(inputs, outputs, s.tested.channels, kBlock, s.inputChanges.get(),
                                s.outputChanges.get());
    s.outputChanges.clear();
    v3_result rc = V3_OK;
    {
        PluginCall call;
        rc = v3_cpp_obj(s.processor)->process(s.processor, &block.data);
    }
    s.inputChanges.clear();
    return rc;
}

std::string vst3State(v3_component** component) {
    Vst3Stream stream;
    v3_result rc = V3_OK;
    {
        PluginCall call;
        rc = v3_cpp_obj(component)->get_state(component, stream.get());
    }
    return rc == V3_OK ? std::string(stream.bytes.begin(), stream.bytes.end())
                       : "state: " + rcText(rc);
}

v3_result vst3SetNormalized(Session& s, v3_param_id id, double value) {
    PluginCall call;
    return v3_cpp_obj(s.controller)->set_parameter_normalised(s.controller, id, value);
}

// The display text of a value, in UTF-8 (the plug-in's texts are ASCII), or the answer.
std::string vst3TextOf(Session& s, v3_param_id id, double value) {
    v3_str_128 text;
    std::memset(text, 0x55, sizeof text);
    v3_result rc = V3_OK;
    {
        PluginCall call;
        rc =
            v3_cpp_obj(s.controller)->get_parameter_string_for_value(s.controller, id, value, text);
    }
    if (rc != V3_OK) {
        return rcText(rc);
    }
    std::string utf8;
    for (size_t k = 0; k < 128; ++k) {
        if (text[k] == 0) {
            return utf8;
        }
        utf8 += static_cast<char>(text[k] & 0x7F);
    }
    return "<not terminated>";
}

// The value a text names, or the answer.
std::string vst3ValueOf(Session& s, v3_param_id id, const char* typed) {
    int16_t text[128] = {};
    for (size_t k = 0; typed[k] != '\0' && k < 127; ++k) {
        text[k] = static_cast<int16_t>(typed[k]);
    }
    double value = -1.0;
    v3_result rc = V3_OK;
    {
        PluginCall call;
        rc = v3_cpp_obj(s.controller)
                 ->get_parameter_value_for_string(s.controller, id, text, &value);
    }
    return rc == V3_OK ? bitsOf(static_cast<float>(value)) : rcText(rc);
}

void vst3Release(Session& s) {
    PluginCall call;
    for (void* face : {static_cast<void*>(s.processor), static_cast<void*>(s.controller)}) {
        if (face != nullptr) {
            v3_cpp_obj_unref(static_cast<v3_funknown**>(face));
        }
    }
    v3_cpp_obj_unref(s.component);
    s.processor = nullptr;
    s.controller = nullptr;
    s.component = nullptr;
}

// ---- What is compared after each attempt ---------------------------------------------

std::string bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x ", static_cast<unsigned>(bits));
    return text;
}

// The VST 2.x instance as a host sees it: every parameter, the program, the
// chunk, every display text and three blocks of audio.
Parts vstProbe(Session& s) {
    Parts parts;
    std::string values, texts;
    for (int32_t i = 0; i < s.effect->numParams; ++i) {
        values += bitsOf(vstGet(s.effect, i));
        texts += vstText(s.effect, vst2::effGetParamDisplay, i, 31) + "|";
    }
    parts.push_back("parameters: " + values);
    parts.push_back("program: " + std::to_string(dispatch(s.effect, vst2::effGetProgram)));
    parts.push_back("chunk: " + vstChunk(s.effect));
    parts.push_back("display texts: " + texts);
    std::string audio;
    for (int32_t b = 0; b < kProbeBlocks; ++b) {
        vstProcess(s);
        audio += s.outputBytes();
    }
    parts.push_back("audio: " + audio);
    return parts;
}

// The LV2 instance: connected and switched on if it is not, three runs, then its inline
// display's picture (which renders again after a render that was refused).
Parts lv2Probe(Session& s) {
    lv2Connect(s);
    if (!s.lv2->active()) {
        lv2Activate(s);
    }
    std::string audio;
    for (int32_t b = 0; b < kProbeBlocks; ++b) {
        lv2Run(s);
        audio += lv2Outputs(s);
    }
    return {"picture: " + lv2Render(s, 160, 100), "audio and meters: " + audio};
}

// The CLAP instance: initialised, switched on and processing if it is not; every value
// and text, the state, and three blocks of audio with the meters sent.
Parts clapProbe(Session& s) {
    if (!s.pluginInitialised) {
        clapPluginInit(s);
    }
    if (!s.clapActive) {
        clapActivate(s);
    }
    if (!s.clapProcessing) {
        clapStart(s);
    }
    Parts parts;
    std::string values, texts;
    for (const std::string& v : clapValues(s.plugin)) {
        values += v;
    }
    for (const std::string& t : clapTexts(s.plugin)) {
        texts += t + "|";
    }
    parts.push_back("parameters: " + values);
    parts.push_back("texts: " + texts);
    parts.push_back("state: " + clapSave(s.plugin));
    std::string audio;
    for (int32_t b = 0; b < kProbeBlocks; ++b) {
        audio += clapProcess(s);
    }
    parts.push_back("audio: " + audio);
    return parts;
}

// The preset provider as a host's indexer sees it: initialised if it is not, what it
// declared and what it reports of its location.
Parts providerProbe(Session& s) {
    if (!s.providerInitialised) {
        clapProviderInit(s);
    }
    return {"declared: " + s.indexer.declared,
            "presets: " + clapMetadata(s, kClapPresetLocationPlugin, nullptr)};
}

// The VST 3 instance as a host sees it: every parameter's value and its text, the state,
// and, initialized, set up and switched on if it is not, three blocks of audio with the
// output changes (the meters) of each.
Parts vst3Probe(Session& s) {
    Parts parts;
    std::string values, texts;
    int32_t count = 0;
    {
        PluginCall call;
        count = v3_cpp_obj(s.controller)->get_parameter_count(s.controller);
    }
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info info{};
        {
            PluginCall call;
            v3_cpp_obj(s.controller)->get_parameter_info(s.controller, i, &info);
        }
        double value = 0.0;
        {
            PluginCall call;
            value = v3_cpp_obj(s.controller)->get_parameter_normalised(s.controller, info.param_id);
        }
        values += bitsOf(static_cast<float>(value));
        texts += vst3TextOf(s, info.param_id, value) + "|";
    }
    parts.push_back("parameters: " + values);
    parts.push_back("display texts: " + texts);
    parts.push_back("state: " + vst3State(s.component));
    if (!s.initialized) {
        vst3Initialize(s);
    }
    if (!s.setUp) {
        vst3SetActive(s, false);
        vst3Setup(s);
    }
    if (!s.active) {
        vst3SetActive(s, true);
    }
    if (!s.processing) {
        vst3SetProcessing(s, true);
    }
    std::string audio;
    for (int32_t b = 0; b < kProbeBlocks; ++b) {
        audio += rcText(vst3Process(s)) + " " + written(s.outputChanges);
        audio += s.outputBytes();
    }
    parts.push_back("audio: " + audio);
    return parts;
}

// ---- The actions -----------------------------------------------------------------------

// ClapDiscovery: the CLAP library's preset-discovery factory and its provider.
enum class Edition { Vst2, Lv2, Vst3, Clap, ClapDiscovery };

// What must be freed: nothing (the action keeps what it made), what a failed
// action made (making an instance), everything (closing the only instance).
enum class Freed { Nothing, OnFailure, Everything };

// What the action works on: the plug-in under test (run on each plug-in of the libraries),
// or a library as a whole (run once).
enum class Scope { Plugin, Library };

// Whether the action may allocate; one that must not is also run with every allocation
// refused.
enum class Allocates { Maybe, Never };

struct Action {
    const char* id;    // the test's name
    const char* title; // the report's
    Edition edition;
    void (*setup)(Session&);
    Parts (*act)(Session&);
    // The answer (of each part) that says the action failed; null when the
    // action has no way to say so.
    const char* failure;
    Freed freed;
    // The first part of the answer without a refusal, where the test names it.
    const char* expected = nullptr;
    Scope scope = Scope::Plugin;
    Allocates allocates = Allocates::Maybe;
};

void vstOpened(Session& s) {
    s.effect = vstCreate(s);
}
void vstRunning(Session& s) {
    vstOpened(s);
    if (s.effect != nullptr) {
        dispatch(s.effect, vst2::effOpen);
        dispatch(s.effect, vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(s.effect, vst2::effSetBlockSize, 0, kBlock);
        dispatch(s.effect, vst2::effMainsChanged, 0, 1);
    }
}
// Running, on another program with a parameter moved: a chunk worth saving.
void vstChanged(Session& s) {
    vstRunning(s);
    if (s.effect != nullptr) {
        dispatch(s.effect, vst2::effSetProgram, 0, 3);
        vstSet(s.effect, 2, 0.3f);
        vstProcess(s);
    }
}
// Running, with the chunk of another instance set up differently at hand.
void vstWithForeignChunk(Session& s) {
    vst2::AEffect* source = vstCreate(s);
    if (source != nullptr) {
        dispatch(source, vst2::effSetProgram, 0, 5);
        vstSet(source, 0, 0.75f);
        const std::string bytes = vstChunk(source);
        s.chunk.assign(bytes.begin(), bytes.end());
        dispatch(source, vst2::effClose);
    }
    vstRunning(s);
}

Parts answer(intptr_t value) {
    return {std::to_string(value)};
}

Parts vstTexts(Session& s, int32_t opcode, int32_t count, size_t bound) {
    Parts parts;
    for (int32_t i = 0; i < count; ++i) {
        parts.push_back(vstText(s.effect, opcode, i, bound));
    }
    return parts;
}

Parts lv2Instantiated(Session& s) {
    return {lv2Instantiate(*s.lv2) ? "instance" : "null"};
}

void lv2Made(Session& s) {
    lv2Instantiated(s);
}
void lv2Connected(Session& s) {
    lv2Made(s);
    if (lv2Instance(s)) {
        lv2Connect(s);
    }
}
void lv2Active(Session& s) {
    lv2Connected(s);
    if (lv2Instance(s)) {
        lv2Activate(s);
    }
}
void lv2Ran(Session& s) {
    lv2Active(s);
    if (lv2Instance(s)) {
        lv2Run(s);
    }
}
void lv2Stopped(Session& s) {
    lv2Ran(s);
    if (lv2Instance(s)) {
        lv2Deactivate(s);
    }
}

void vst3Made(Session& s) {
    vst3Create(s, s.component);
    if (s.component != nullptr) {
        vst3Faces(s);
    }
}
void vst3Initialized(Session& s) {
    vst3Made(s);
    if (s.component != nullptr) {
        vst3Initialize(s);
    }
}
void vst3SetUp(Session& s) {
    vst3Initialized(s);
    if (s.component != nullptr) {
        vst3Setup(s);
    }
}
void vst3Active(Session& s) {
    vst3SetUp(s);
    if (s.component != nullptr) {
        vst3SetActive(s, true);
    }
}
void vst3Running(Session& s) {
    vst3Active(s);
    if (s.component != nullptr) {
        vst3SetProcessing(s, true);
    }
}
// Running, on another program with a parameter moved and a block processed.
void vst3Changed(Session& s) {
    vst3Running(s);
    if (s.component != nullptr) {
        vst3SetNormalized(s, s.programId, 0.5);
        s.inputChanges.set(2, 0.3);
        vst3SetNormalized(s, 2, 0.3);
        vst3Process(s);
    }
}
// Running, with the state of another instance set up differently at hand.
void vst3WithForeignState(Session& s) {
    Session source(s.tested);
    vst3Made(source);
    if (source.component != nullptr) {
        vst3Initialize(source);
        vst3SetNormalized(source, source.programId, 5.0 / 6.0);
        vst3SetNormalized(source, 0, 0.75);
        s.state = vst3State(source.component);
        vst3Release(source);
    }
    s.vst3Factory = source.vst3Factory;
    std::memcpy(s.classId, source.classId, sizeof s.classId);
    vst3Running(s);
}

void nothing(Session&) {}

Parts yes(bool answer) {
    return {answer ? "true" : "false"};
}

// The CLAP library initialised, its factory at hand and the plug-in's id read from it.
void clapFactoryReady(Session& s) {
    s.clapReady = clapInit();
    s.factory = s.clapReady ? clapFactory() : nullptr;
    if (s.factory != nullptr) {
        const clap_plugin_descriptor_t* d = nullptr;
        {
            PluginCall call;
            d = s.factory->get_plugin_descriptor(s.factory, s.tested.index);
        }
        s.clapId = d != nullptr && d->id != nullptr ? d->id : "";
    }
}
void clapCreated(Session& s) {
    clapFactoryReady(s);
    if (s.factory != nullptr) {
        s.plugin = clapCreate(s);
    }
}
void clapInitialised(Session& s) {
    clapCreated(s);
    if (s.plugin != nullptr) {
        clapPluginInit(s);
    }
}
void clapActivated(Session& s) {
    clapInitialised(s);
    if (s.plugin != nullptr) {
        clapActivate(s);
    }
}
void clapStarted(Session& s) {
    clapActivated(s);
    if (s.plugin != nullptr) {
        clapStart(s);
    }
}
// Processing, with parameters moved and a block run: values and a state worth saving.
void clapChanged(Session& s) {
    clapStarted(s);
    if (s.plugin != nullptr) {
        s.events.addValue(2, -40.0, 0);
        s.events.addValue(4, 0.0, 0);
        s.events.addValue(6, 120.0, 0);
        clapProcess(s);
    }
}
// Processing, with the state of another instance set up differently at hand.
void clapWithForeignState(Session& s) {
    clapFactoryReady(s);
    if (s.factory != nullptr) {
        const clap_plugin_t* source = clapCreate(s);
        if (source != nullptr) {
            const auto* params = clapExtension<clap_plugin_params_t>(source, CLAP_EXT_PARAMS);
            s.events.addValue(0, 6.5, 0);
            s.events.addValue(1, 9000.0, 0);
            {
                PluginCall call;
                source->init(source);
                params->flush(source, s.events.list(), s.sent.list());
            }
            s.events.clear();
            s.clapState = clapSave(source);
            PluginCall call;
            source->destroy(source);
        }
    }
    clapStarted(s);
}
void clapStopped(Session& s) {
    clapChanged(s);
    if (s.plugin != nullptr) {
        PluginCall call;
        s.plugin->stop_processing(s.plugin);
        s.clapProcessing = false;
    }
}
void clapDeactivated(Session& s) {
    clapStopped(s);
    if (s.plugin != nullptr) {
        PluginCall call;
        s.plugin->deactivate(s.plugin);
        s.clapActive = false;
    }
}

// Processing with values moved, for a host that offers its preset-load extension under
// the current id or the draft one.
void clapPresetHost(Session& s) {
    s.presetLoadId = kClapExtPresetLoad;
    clapChanged(s);
}
void clapDraftPresetHost(Session& s) {
    s.presetLoadId = kClapExtPresetLoadDraft;
    clapChanged(s);
}

// The CLAP library initialised, its preset-discovery factory at hand (under the current id
// or the draft one) and the provider's id read from it.
void clapDiscoveryReady(Session& s) {
    s.clapReady = clapInit();
    if (s.clapReady) {
        clapDiscoveryFactory(s);
    }
}
void clapDraftDiscoveryReady(Session& s) {
    s.presetFactoryId = kClapPresetDiscoveryFactoryIdDraft;
    clapDiscoveryReady(s);
}
void clapProviderMade(Session& s) {
    clapDiscoveryReady(s);
    if (s.presetFactory != nullptr) {
        s.provider = clapCreateProvider(s);
    }
}
void clapProviderReady(Session& s) {
    clapProviderMade(s);
    if (s.provider != nullptr) {
        clapProviderInit(s);
    }
}
void clapProviderListed(Session& s) {
    clapProviderReady(s);
    if (s.provider != nullptr) {
        clapMetadata(s, kClapPresetLocationPlugin, nullptr);
    }
}

Parts providerMade(Session& s) {
    s.provider = clapCreateProvider(s);
    return {s.provider != nullptr ? "provider" : "null"};
}

const Action kActions[] = {
    // VST 2.x
    {"Vst2OpenInstance", "VST 2.x: VSTPluginMain (first instance)", Edition::Vst2, nothing,
     [](Session& s) -> Parts {
         s.effect = vstCreate(s);
         return {s.effect != nullptr ? "record" : "null"};
     },
     "null", Freed::OnFailure},
    {"Vst2OpenSecondInstance", "VST 2.x: VSTPluginMain (second instance beside the first)",
     Edition::Vst2, [](Session& s) { s.other = vstCreate(s); },
     [](Session& s) -> Parts {
         s.effect = vstCreate(s);
         return {s.effect != nullptr ? "record" : "null"};
     },
     "null", Freed::OnFailure},
    {"Vst2EffOpen", "VST 2.x: effOpen", Edition::Vst2, vstOpened,
     [](Session& s) { return answer(dispatch(s.effect, vst2::effOpen)); }, nullptr, Freed::Nothing},
    {"Vst2SetSampleRate", "VST 2.x: effSetSampleRate 48000", Edition::Vst2, vstOpened,
     [](Session& s) {
         return answer(dispatch(s.effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f));
     },
     nullptr, Freed::Nothing},
    {"Vst2SetBlockSize", "VST 2.x: effSetBlockSize 512", Edition::Vst2, vstOpened,
     [](Session& s) { return answer(dispatch(s.effect, vst2::effSetBlockSize, 0, kBlock)); },
     nullptr, Freed::Nothing},
    {"Vst2SwitchOn", "VST 2.x: effMainsChanged 1 (prepares and resets)", Edition::Vst2,
     [](Session& s) {
         vstOpened(s);
         dispatch(s.effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
     },
     [](Session& s) { return answer(dispatch(s.effect, vst2::effMainsChanged, 0, 1)); }, nullptr,
     Freed::Nothing},
    {"Vst2FirstBlock", "VST 2.x: processReplacing (first blocks, prepared lazily)", Edition::Vst2,
     vstOpened,
     [](Session& s) -> Parts {
         vstProcess(s);
         std::string audio = s.outputBytes();
         vstProcess(s);
         return {audio + s.outputBytes()};
     },
     nullptr, Freed::Nothing},
    {"Vst2Process", "VST 2.x: processReplacing", Edition::Vst2, vstChanged,
     [](Session& s) -> Parts {
         vstProcess(s);
         return {s.outputBytes()};
     },
     nullptr, Freed::Nothing},
    {"Vst2GetChunk", "VST 2.x: effGetChunk", Edition::Vst2, vstChanged,
     [](Session& s) -> Parts { return {vstChunk(s.effect)}; }, "0", Freed::Nothing},
    {"Vst2GetChunkAgain", "VST 2.x: effGetChunk (again, after a parameter change)", Edition::Vst2,
     [](Session& s) {
         vstChanged(s);
         vstChunk(s.effect);
         vstSet(s.effect, 6, 0.8f);
     },
     [](Session& s) -> Parts { return {vstChunk(s.effect)}; }, "0", Freed::Nothing},
    {"Vst2SetChunk", "VST 2.x: effSetChunk (a valid chunk of another instance)", Edition::Vst2,
     vstWithForeignChunk,
     [](Session& s) {
         return answer(dispatch(s.effect, vst2::effSetChunk, 0,
                                static_cast<intptr_t>(s.chunk.size()), s.chunk.data()));
     },
     "0", Freed::Nothing},
    {"Vst2SetProgram", "VST 2.x: effSetProgram", Edition::Vst2, vstRunning,
     [](Session& s) { return answer(dispatch(s.effect, vst2::effSetProgram, 0, 4)); }, nullptr,
     Freed::Nothing},
    {"Vst2ParamDisplay", "VST 2.x: effGetParamDisplay (every parameter)", Edition::Vst2, vstChanged,
     [](Session& s) { return vstTexts(s, vst2::effGetParamDisplay, s.effect->numParams, 31); }, "",
     Freed::Nothing},
    {"Vst2ParamLabel", "VST 2.x: effGetParamLabel (every parameter)", Edition::Vst2, vstRunning,
     [](Session& s) { return vstTexts(s, vst2::effGetParamLabel, s.effect->numParams, 31); }, "",
     Freed::Nothing},
    {"Vst2ParamName", "VST 2.x: effGetParamName (every parameter)", Edition::Vst2, vstRunning,
     [](Session& s) { return vstTexts(s, vst2::effGetParamName, s.effect->numParams, 31); }, "",
     Freed::Nothing},
    {"Vst2ProgramNames", "VST 2.x: effGetProgramNameIndexed (every program), effGetProgramName",
     Edition::Vst2, vstChanged,
     [](Session& s) {
         Parts parts = vstTexts(s, vst2::effGetProgramNameIndexed, s.effect->numPrograms, 24);
         parts.push_back(vstText(s.effect, vst2::effGetProgramName, 0, 24));
         return parts;
     },
     "", Freed::Nothing},
    {"Vst2IdentityTexts", "VST 2.x: effGetEffectName, effGetVendorString, effGetProductString",
     Edition::Vst2, vstRunning,
     [](Session& s) -> Parts {
         return {vstText(s.effect, vst2::effGetEffectName, 0, 32),
                 vstText(s.effect, vst2::effGetVendorString, 0, 64),
                 vstText(s.effect, vst2::effGetProductString, 0, 64)};
     },
     "", Freed::Nothing},
    {"Vst2String2ParameterNumber", "VST 2.x: effString2Parameter (Frequency \"8000\")",
     Edition::Vst2, vstRunning,
     [](Session& s) {
         char text[] = "8000";
         return answer(dispatch(s.effect, vst2::effString2Parameter, 1, 0, text));
     },
     "0", Freed::Nothing},
    {"Vst2String2ParameterChoice", "VST 2.x: effString2Parameter (Shape \"Bell\")", Edition::Vst2,
     vstRunning,
     [](Session& s) {
         char text[] = "Bell";
         return answer(dispatch(s.effect, vst2::effString2Parameter, 4, 0, text));
     },
     "0", Freed::Nothing},
    {"Vst2Close", "VST 2.x: effClose", Edition::Vst2,
     [](Session& s) {
         vstChanged(s);
         vstChunk(s.effect);
         vstTexts(s, vst2::effGetParamDisplay, s.effect->numParams, 31);
     },
     [](Session& s) {
         const intptr_t result = dispatch(s.effect, vst2::effClose);
         s.effect = nullptr;
         return answer(result);
     },
     nullptr, Freed::Everything},
    // LV2
    {"Lv2Instantiate", "LV2: instantiate (first instance)", Edition::Lv2, nothing, lv2Instantiated,
     "null", Freed::OnFailure},
    {"Lv2InstantiateSecond", "LV2: instantiate (second instance beside the first)", Edition::Lv2,
     [](Session& s) { lv2Instantiate(*s.otherLv2); }, lv2Instantiated, "null", Freed::OnFailure},
    {"Lv2ConnectPorts", "LV2: connect_port (every port)", Edition::Lv2, lv2Made,
     [](Session& s) -> Parts {
         lv2Connect(s);
         return {"connected"};
     },
     nullptr, Freed::Nothing},
    {"Lv2Activate", "LV2: activate", Edition::Lv2, lv2Connected,
     [](Session& s) -> Parts {
         lv2Activate(s);
         return {"active"};
     },
     nullptr, Freed::Nothing},
    {"Lv2Run", "LV2: run (first run after activate)", Edition::Lv2, lv2Active,
     [](Session& s) -> Parts {
         lv2Run(s);
         return {lv2Outputs(s)};
     },
     nullptr, Freed::Nothing},
    {"Lv2Render", "LV2: the inline display's render (the first picture, then a larger one)",
     Edition::Lv2, lv2Ran,
     [](Session& s) -> Parts { return {lv2Render(s, 160, 100), lv2Render(s, 250, 200)}; }, "null",
     Freed::Nothing},
    {"Lv2Deactivate", "LV2: deactivate", Edition::Lv2, lv2Ran,
     [](Session& s) -> Parts {
         lv2Deactivate(s);
         return {"inactive"};
     },
     nullptr, Freed::Nothing},
    {"Lv2Cleanup", "LV2: cleanup", Edition::Lv2, lv2Stopped,
     [](Session& s) -> Parts {
         lv2Cleanup(s);
         return {"gone"};
     },
     nullptr, Freed::Everything},
    // CLAP
    {"ClapEntryInit", "CLAP: clap_entry init", Edition::Clap, nothing,
     [](Session& s) {
         s.clapReady = clapInit();
         return yes(s.clapReady);
     },
     "false", Freed::OnFailure, nullptr, Scope::Library},
    {"ClapGetFactory", "CLAP: clap_entry get_factory and the plug-in's descriptor", Edition::Clap,
     [](Session& s) { s.clapReady = clapInit(); },
     [](Session& s) -> Parts {
         s.factory = clapFactory();
         if (s.factory == nullptr) {
             return {"null"};
         }
         const clap_plugin_descriptor_t* d = nullptr;
         uint32_t count = 0;
         {
             PluginCall call;
             count = s.factory->get_plugin_count(s.factory);
             d = s.factory->get_plugin_descriptor(s.factory, s.tested.index);
         }
         return {std::to_string(count), d != nullptr && d->id != nullptr ? d->id : "null"};
     },
     "null", Freed::OnFailure},
    {"ClapCreatePlugin", "CLAP: create_plugin (first instance)", Edition::Clap, clapFactoryReady,
     [](Session& s) -> Parts {
         s.plugin = clapCreate(s);
         return {s.plugin != nullptr ? "record" : "null"};
     },
     "null", Freed::OnFailure},
    {"ClapCreateSecondPlugin", "CLAP: create_plugin (second instance beside the first)",
     Edition::Clap,
     [](Session& s) {
         clapFactoryReady(s);
         if (s.factory != nullptr) {
             s.otherPlugin = clapCreate(s);
             PluginCall call;
             s.otherPlugin->init(s.otherPlugin);
         }
     },
     [](Session& s) -> Parts {
         s.plugin = clapCreate(s);
         return {s.plugin != nullptr ? "record" : "null"};
     },
     "null", Freed::OnFailure},
    {"ClapPluginInit", "CLAP: the plug-in's init", Edition::Clap, clapCreated,
     [](Session& s) { return yes(clapPluginInit(s)); }, "false", Freed::Nothing},
    {"ClapActivate", "CLAP: activate 48000 Hz (prepares and resets)", Edition::Clap,
     clapInitialised, [](Session& s) { return yes(clapActivate(s)); }, "false", Freed::Nothing},
    {"ClapStartProcessing", "CLAP: start_processing", Edition::Clap, clapActivated,
     [](Session& s) { return yes(clapStart(s)); }, "false", Freed::Nothing},
    {"ClapFirstProcess", "CLAP: process (first block, values inside it)", Edition::Clap,
     clapStarted,
     [](Session& s) -> Parts {
         s.events.addValue(2, -42.0, 0);
         s.events.addValue(9, 1.0, 200); // bypass on inside the block
         s.events.addValue(9, 0.0, 300);
         return {clapProcess(s)};
     },
     nullptr, Freed::Nothing},
    {"ClapProcess", "CLAP: process", Edition::Clap, clapChanged,
     [](Session& s) -> Parts {
         s.events.addValue(1, 7000.0, 100);
         return {clapProcess(s)};
     },
     nullptr, Freed::Nothing},
    {"ClapParamsInfoAndValues", "CLAP: params count, get_info and get_value (every parameter)",
     Edition::Clap, clapChanged,
     [](Session& s) -> Parts {
         const auto* params = clapExtension<clap_plugin_params_t>(s.plugin, CLAP_EXT_PARAMS);
         Parts parts;
         for (uint32_t i = 0; i < clapParamCount(s.plugin); ++i) {
             clap_param_info_t info{};
             bool got = false;
             {
                 PluginCall call;
                 got = params->get_info(s.plugin, i, &info);
             }
             parts.push_back(got ? std::string(info.name) + " " + std::to_string(info.flags) + " " +
                                       bitsOf(static_cast<float>(info.default_value))
                                 : "refused");
         }
         for (const std::string& v : clapValues(s.plugin)) {
             parts.push_back(v);
         }
         return parts;
     },
     "refused", Freed::Nothing},
    {"ClapValueToText", "CLAP: params value_to_text (every parameter)", Edition::Clap, clapChanged,
     [](Session& s) { return clapTexts(s.plugin); }, "refused", Freed::Nothing},
    {"ClapTextToValue", "CLAP: params text_to_value (Frequency \"8000\", Shape \"Bell\")",
     Edition::Clap, clapStarted,
     [](Session& s) -> Parts {
         const auto* params = clapExtension<clap_plugin_params_t>(s.plugin, CLAP_EXT_PARAMS);
         Parts parts;
         for (const auto& [id, text] : {std::pair<clap_id, const char*>{1, "8000"}, {4, "Bell"}}) {
             double value = 0.0;
             bool got = false;
             {
                 PluginCall call;
                 got = params->text_to_value(s.plugin, id, text, &value);
             }
             parts.push_back(got ? bitsOf(static_cast<float>(value)) : "refused");
         }
         return parts;
     },
     "refused", Freed::Nothing},
    {"ClapParamsFlush", "CLAP: params flush (values while not processing)", Edition::Clap,
     clapActivated,
     [](Session& s) -> Parts {
         s.events.addValue(3, 4.0, 0);
         s.events.addValue(5, 1.0, 0);
         clapFlush(s);
         return {"flushed"};
     },
     nullptr, Freed::Nothing},
    {"ClapStateSave", "CLAP: state save (into the host's stream)", Edition::Clap, clapChanged,
     [](Session& s) -> Parts { return {clapSave(s.plugin)}; }, "false", Freed::Nothing},
    {"ClapStateLoad", "CLAP: state load (a state of another instance)", Edition::Clap,
     clapWithForeignState, [](Session& s) { return yes(clapLoad(s.plugin, s.clapState)); }, "false",
     Freed::Nothing},
    {"ClapStopProcessing", "CLAP: stop_processing", Edition::Clap, clapChanged,
     [](Session& s) -> Parts {
         {
             PluginCall call;
             s.plugin->stop_processing(s.plugin);
         }
         s.clapProcessing = false;
         return {"stopped"};
     },
     nullptr, Freed::Nothing},
    {"ClapDeactivate", "CLAP: deactivate", Edition::Clap, clapStopped,
     [](Session& s) -> Parts {
         {
             PluginCall call;
             s.plugin->deactivate(s.plugin);
         }
         s.clapActive = false;
         return {"inactive"};
     },
     nullptr, Freed::Nothing},
    {"ClapDestroy", "CLAP: destroy", Edition::Clap, clapDeactivated,
     [](Session& s) -> Parts {
         {
             PluginCall call;
             s.plugin->destroy(s.plugin);
         }
         s.plugin = nullptr;
         return {"gone"};
     },
     nullptr, Freed::Everything},
    {"ClapEntryDeinit", "CLAP: clap_entry deinit (after the last instance)", Edition::Clap,
     [](Session& s) {
         clapDeactivated(s);
         if (s.plugin != nullptr) {
             PluginCall call;
             s.plugin->destroy(s.plugin);
             s.plugin = nullptr;
         }
     },
     [](Session&) -> Parts {
         {
             PluginCall call;
             clapEntry()->deinit();
         }
         return {clapFactory() == nullptr ? "no factory" : "factory"};
     },
     nullptr, Freed::Everything},
    {"ClapPresetLoad",
     "CLAP: preset-load from_location (each program by its key, refused requests around them)",
     Edition::Clap, clapPresetHost, clapPresetRequests, nullptr, Freed::Nothing, "as asked",
     Scope::Plugin, Allocates::Never},
    {"ClapPresetLoadDraft",
     "CLAP: preset-load from_location (as ClapPresetLoad, both sides under the draft id)",
     Edition::Clap, clapDraftPresetHost, clapPresetRequests, nullptr, Freed::Nothing, "as asked",
     Scope::Plugin, Allocates::Never},
    {"ClapPresetLoadQuietHost",
     "CLAP: preset-load from_location (as ClapPresetLoad, a host without the extension)",
     Edition::Clap, clapChanged, clapPresetRequests, nullptr, Freed::Nothing, "as asked",
     Scope::Plugin, Allocates::Never},
    // CLAP preset discovery
    {"ClapPresetFactory",
     "CLAP: get_factory (preset discovery, under its id and the draft one), count, "
     "get_descriptor",
     Edition::ClapDiscovery, [](Session& s) { s.clapReady = clapInit(); },
     [](Session&) -> Parts {
         Parts parts;
         for (const char* id : {kClapPresetDiscoveryFactoryId, kClapPresetDiscoveryFactoryIdDraft}) {
             const clap_preset_discovery_factory_t* factory = nullptr;
             uint32_t count = 0;
             const clap_preset_discovery_provider_descriptor_t* d = nullptr;
             {
                 PluginCall call;
                 factory = static_cast<const clap_preset_discovery_factory_t*>(
                     clapEntry()->get_factory(id));
                 if (factory != nullptr) {
                     count = factory->count(factory);
                     d = factory->get_descriptor(factory, 0);
                 }
             }
             if (factory == nullptr) {
                 parts.push_back("null");
                 continue;
             }
             parts.push_back(std::to_string(count) + " " +
                             (d != nullptr ? textOf(d->id) + " " + textOf(d->name) + " " +
                                                 textOf(d->vendor)
                                           : "null"));
         }
         return parts;
     },
     "null", Freed::Nothing, nullptr, Scope::Library, Allocates::Never},
    {"ClapPresetCreateProvider", "CLAP: preset discovery create (the provider)",
     Edition::ClapDiscovery, clapDiscoveryReady, providerMade, "null", Freed::OnFailure,
     "provider", Scope::Library},
    {"ClapPresetCreateProviderDraft",
     "CLAP: preset discovery create (the provider, from the factory under the draft id)",
     Edition::ClapDiscovery, clapDraftDiscoveryReady, providerMade, "null", Freed::OnFailure,
     "provider", Scope::Library},
    {"ClapPresetProviderInit", "CLAP: preset provider init (declares its location)",
     Edition::ClapDiscovery, clapProviderMade,
     [](Session& s) -> Parts {
         const bool initialised = clapProviderInit(s);
         return {initialised ? "true" : "false", s.indexer.declared};
     },
     nullptr, Freed::Nothing, "true", Scope::Library, Allocates::Never},
    {"ClapPresetGetMetadata",
     "CLAP: preset provider get_metadata (its location, and a file location it has not)",
     Edition::ClapDiscovery, clapProviderReady,
     [](Session& s) -> Parts {
         return {clapMetadata(s, kClapPresetLocationPlugin, nullptr),
                 clapMetadata(s, kClapPresetLocationFile, "/presets")};
     },
     nullptr, Freed::Nothing, nullptr, Scope::Library, Allocates::Never},
    {"ClapPresetDestroyProvider", "CLAP: preset provider destroy", Edition::ClapDiscovery,
     clapProviderListed,
     [](Session& s) -> Parts {
         {
             PluginCall call;
             s.provider->destroy(s.provider);
         }
         s.provider = nullptr;
         return {"gone"};
     },
     nullptr, Freed::Everything, nullptr, Scope::Library},
    // VST 3
    {"Vst3GetPluginFactory", "VST 3: GetPluginFactory", Edition::Vst3, nothing,
     [](Session&) -> Parts {
         void* factory = nullptr;
         {
             PluginCall call;
             factory = vst3Entry()();
         }
         return {factory != nullptr ? "factory" : "null"};
     },
     "null", Freed::Nothing, "factory", Scope::Library},
    {"Vst3CreateInstance", "VST 3: create_instance (first instance)", Edition::Vst3, nothing,
     [](Session& s) -> Parts { return {vst3Create(s, s.component)}; }, "null", Freed::OnFailure,
     "component"},
    {"Vst3CreateSecondInstance", "VST 3: create_instance (second instance beside the first)",
     Edition::Vst3, [](Session& s) { vst3Create(s, s.otherComponent); },
     [](Session& s) -> Parts { return {vst3Create(s, s.component)}; }, "null", Freed::OnFailure,
     "component"},
    {"Vst3Initialize", "VST 3: initialize", Edition::Vst3, vst3Made,
     [](Session& s) -> Parts { return {rcText(vst3Initialize(s))}; }, "out of memory",
     Freed::Nothing, "ok"},
    {"Vst3SetupProcessing", "VST 3: setup_processing", Edition::Vst3, vst3Initialized,
     [](Session& s) -> Parts { return {rcText(vst3Setup(s))}; }, "out of memory", Freed::Nothing,
     "ok"},
    {"Vst3SetActive", "VST 3: set_active (on)", Edition::Vst3, vst3SetUp,
     [](Session& s) -> Parts { return {rcText(vst3SetActive(s, true))}; }, "out of memory",
     Freed::Nothing, "ok"},
    {"Vst3SetProcessing", "VST 3: set_processing (on)", Edition::Vst3, vst3Active,
     [](Session& s) -> Parts { return {rcText(vst3SetProcessing(s, true))}; }, "out of memory",
     Freed::Nothing, "ok"},
    {"Vst3Process", "VST 3: process (first block, with parameter changes)", Edition::Vst3,
     vst3Running,
     [](Session& s) -> Parts {
         s.inputChanges.set(1, 0.6);
         s.inputChanges.set(2, 0.25);
         const v3_result rc = vst3Process(s);
         return {rcText(rc) + " " + written(s.outputChanges) + s.outputBytes()};
     },
     nullptr, Freed::Nothing},
    {"Vst3GetState", "VST 3: get_state", Edition::Vst3, vst3Changed,
     [](Session& s) -> Parts { return {vst3State(s.component)}; }, "state: out of memory",
     Freed::Nothing},
    {"Vst3SetState", "VST 3: set_state (another instance's state)", Edition::Vst3,
     vst3WithForeignState,
     [](Session& s) -> Parts {
         Vst3Stream stream(std::vector<uint8_t>(s.state.begin(), s.state.end()));
         v3_result rc = V3_OK;
         {
             PluginCall call;
             rc = v3_cpp_obj(s.component)->set_state(s.component, stream.get());
         }
         return {rcText(rc)};
     },
     "out of memory", Freed::Nothing, "ok"},
    {"Vst3SetComponentState", "VST 3: set_component_state (another instance's state)",
     Edition::Vst3, vst3WithForeignState,
     [](Session& s) -> Parts {
         Vst3Stream stream(std::vector<uint8_t>(s.state.begin(), s.state.end()));
         v3_result rc = V3_OK;
         {
             PluginCall call;
             rc = v3_cpp_obj(s.controller)->set_component_state(s.controller, stream.get());
         }
         return {rcText(rc)};
     },
     "out of memory", Freed::Nothing, "ok"},
    {"Vst3ProgramChange", "VST 3: set_parameter_normalised (program change)", Edition::Vst3,
     vst3Running,
     [](Session& s) -> Parts { return {rcText(vst3SetNormalized(s, s.programId, 4.0 / 6.0))}; },
     "out of memory", Freed::Nothing, "ok"},
    {"Vst3ParamStringByValue", "VST 3: get_parameter_string_for_value (every parameter)",
     Edition::Vst3, vst3Changed,
     [](Session& s) {
         Parts parts;
         for (v3_param_id id = 0; id < 12; ++id) {
             for (const double value : {0.0, 0.37, 1.0}) {
                 parts.push_back(vst3TextOf(s, id, value));
             }
         }
         parts.push_back(vst3TextOf(s, s.programId, 0.5));
         return parts;
     },
     "out of memory", Freed::Nothing},
    {"Vst3ParamValueByString",
     "VST 3: get_parameter_value_for_string (Frequency \"8000\", Shape \"Bell\", Power \"Off\")",
     Edition::Vst3, vst3Running,
     [](Session& s) -> Parts {
         return {vst3ValueOf(s, 1, "8000"), vst3ValueOf(s, 4, "Bell"), vst3ValueOf(s, 9, "Off"),
                 vst3ValueOf(s, s.programId, "Tight Hats")};
     },
     "out of memory", Freed::Nothing},
    {"Vst3TerminateRelease", "VST 3: set_processing, set_active (off), terminate, release",
     Edition::Vst3,
     [](Session& s) {
         vst3Changed(s);
         vst3State(s.component);
         vst3TextOf(s, 2, 0.5);
     },
     [](Session& s) -> Parts {
         const v3_result processing = vst3SetProcessing(s, false);
         const v3_result active = vst3SetActive(s, false);
         v3_result terminated = V3_OK;
         {
             PluginCall call;
             terminated = v3_cpp_obj_terminate(s.component);
         }
         vst3Release(s);
         return {rcText(processing), rcText(active), rcText(terminated)};
     },
     nullptr, Freed::Everything, "ok"},
};

// ---- One attempt, in a child process --------------------------------------------------

struct Outcome {
    bool finished = false; // the child ran to its end
    std::string death;     // how it ended otherwise
    uint64_t allocations = 0;
    uint64_t refused = 0;
    uint64_t made = 0;      // allocations of the action still live after it
    uint64_t remaining = 0; // allocations of the plug-in still live after it
    bool instance = false;  // an instance exists after the action
    Parts answer, probe;
    std::string setupProblem;
};

void putNumber(std::string& out, uint64_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void putParts(std::string& out, const Parts& parts) {
    putNumber(out, parts.size());
    for (const std::string& part : parts) {
        putNumber(out, part.size());
        out += part;
    }
}
bool takeNumber(const std::string& in, size_t& at, uint64_t& value) {
    if (in.size() - at < sizeof value) {
        return false;
    }
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return true;
}
bool takeParts(const std::string& in, size_t& at, Parts& parts) {
    uint64_t count = 0;
    if (!takeNumber(in, at, count)) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t size = 0;
        if (!takeNumber(in, at, size) || in.size() - at < size) {
            return false;
        }
        parts.push_back(in.substr(at, size));
        at += size;
    }
    return true;
}

// In the child: sets up, does the action on the plug-in with the nth allocation refused
// (none for 0; `act` false leaves the action out), looks at the instance, reports.
[[noreturn]] void attempt(int fd, const Action& action, const Plugin& plugin, uint64_t nth,
                          bool fromThenOn, bool act) {
    alarm(300);
    Session s(plugin);
    if (action.edition == Edition::Lv2) {
        lv2Prepare(s);
    }
    action.setup(s);
    std::string problem;
    const bool ready = action.setup == nothing || s.effect != nullptr || s.other != nullptr ||
                       lv2Instance(s) || (s.otherLv2 && s.otherLv2->ok()) ||
                       s.component != nullptr || s.otherComponent != nullptr || s.clapReady;
    if (!ready) {
        problem = "the setup made no instance";
    }
    Parts answer;
    const size_t liveBefore = liveAllocations();
    refuse(nth, fromThenOn);
    if (ready && act) {
        answer = action.act(s);
    }
    const uint64_t allocations = allocationsCounted();
    const uint64_t refused = allocationsRefused();
    refuse(0, false);
    const size_t liveAfter = liveAllocations();
    const bool instance = action.edition == Edition::Vst2            ? s.effect != nullptr
                          : action.edition == Edition::Lv2           ? lv2Instance(s)
                          : action.edition == Edition::Vst3          ? s.component != nullptr
                          : action.edition == Edition::ClapDiscovery ? s.provider != nullptr
                                                                     : s.plugin != nullptr;
    Parts probe;
    if (instance) {
        if (action.edition == Edition::Vst3 && s.controller == nullptr) {
            vst3Faces(s);
        }
        probe = action.edition == Edition::Vst2            ? vstProbe(s)
                : action.edition == Edition::Lv2           ? lv2Probe(s)
                : action.edition == Edition::Vst3          ? vst3Probe(s)
                : action.edition == Edition::ClapDiscovery ? providerProbe(s)
                                                           : clapProbe(s);
    }
    std::string out;
    putNumber(out, allocations);
    putNumber(out, refused);
    putNumber(out, liveAfter > liveBefore ? liveAfter - liveBefore : 0);
    putNumber(out, overflowed() ? UINT64_MAX : liveAfter);
    putNumber(out, instance ? 1 : 0);
    putParts(out, answer);
    putParts(out, probe);
    putParts(out, {problem});
    for (size_t at = 0; at < out.size();) {
        const ssize_t n = write(fd, out.data() + at, out.size() - at);
        if (n <= 0) {
            _exit(3);
        }
        at += static_cast<size_t>(n);
    }
    _exit(0);
}

Outcome run(const Action& action, const Plugin& plugin, uint64_t nth, bool fromThenOn,
            bool act = true) {
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.death = "no pipe";
        return outcome;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        outcome.death = "no child process";
        return outcome;
    }
    if (child == 0) {
        close(fds[0]);
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        attempt(fds[1], action, plugin, nth, fromThenOn, act);
    }
    close(fds[1]);
    std::string in;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            in.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        outcome.death = std::string("the process ended by signal ") + std::to_string(signal) +
                        " (" + strsignal(signal) + ")";
        return outcome;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.death = "the process exited with status " + std::to_string(WEXITSTATUS(status));
        return outcome;
    }
    size_t at = 0;
    uint64_t instance = 0;
    Parts problem;
    if (!takeNumber(in, at, outcome.allocations) || !takeNumber(in, at, outcome.refused) ||
        !takeNumber(in, at, outcome.made) || !takeNumber(in, at, outcome.remaining) ||
        !takeNumber(in, at, instance) || !takeParts(in, at, outcome.answer) ||
        !takeParts(in, at, outcome.probe) || !takeParts(in, at, problem) || problem.size() != 1) {
        outcome.death = "the report of the child process is incomplete";
        return outcome;
    }
    outcome.instance = instance != 0;
    outcome.setupProblem = problem[0];
    outcome.finished = true;
    return outcome;
}

// ---- Judging an attempt --------------------------------------------------------------

std::string shown(const std::string& part) {
    std::string text;
    for (char c : part.substr(0, 48)) {
        text += (c >= 32 && c < 127) ? c : '.';
    }
    return "\"" + text + (part.size() > 48 ? "...\"" : "\"");
}

// The name of a probe part ("chunk: ...") up to its colon.
std::string partName(const std::string& part) {
    const size_t colon = part.find(':');
    return colon == std::string::npos ? "result" : part.substr(0, colon);
}

// Empty when the attempt behaved; else what went wrong.
std::string judge(const Action& action, const Outcome& got, const Outcome& with,
                  const Outcome& without) {
    if (!got.finished) {
        return got.death;
    }
    if (!got.setupProblem.empty()) {
        return got.setupProblem;
    }
    if (got.answer.size() != with.answer.size()) {
        return "answered " + std::to_string(got.answer.size()) + " parts instead of " +
               std::to_string(with.answer.size());
    }
    bool failed = false;
    for (size_t i = 0; i < got.answer.size(); ++i) {
        if (got.answer[i] == with.answer[i]) {
            continue;
        }
        if (action.failure != nullptr && got.answer[i] == action.failure) {
            failed = true;
            continue;
        }
        return "answered " + shown(got.answer[i]) + " where the answer is " +
               shown(with.answer[i]) +
               (action.failure != nullptr ? " or " + shown(action.failure) : std::string());
    }
    if ((action.freed == Freed::OnFailure && failed && got.made != 0) ||
        (action.freed == Freed::Everything && got.remaining != 0)) {
        return "left " +
               std::to_string(action.freed == Freed::Everything ? got.remaining : got.made) +
               " allocations unfreed";
    }
    if (got.instance != (failed ? without.instance : with.instance)) {
        return got.instance ? "an instance exists after a failure" : "the instance is gone";
    }
    if (!got.instance) {
        return "";
    }
    // After a failure the instance is as without the action; without a way to
    // fail, as with or without it.
    const Parts& expected = failed ? without.probe : with.probe;
    if (got.probe == expected) {
        return "";
    }
    if (action.failure == nullptr && got.probe == without.probe) {
        return "";
    }
    for (size_t i = 0; i < got.probe.size() && i < expected.size(); ++i) {
        if (got.probe[i] != expected[i]) {
            return std::string("the instance then differs from one ") +
                   (failed ? "that never did the action" : "that did it without a refusal") +
                   " in its " + partName(expected[i]);
        }
    }
    return "the instance then differs";
}

// "3, 5-9, 12"
std::string ranges(const std::vector<uint64_t>& numbers) {
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) {
            ++j;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(numbers[i]);
        if (j > i) {
            text += "-" + std::to_string(numbers[j]);
        }
        i = j + 1;
    }
    return text;
}

// One test: an action on a plug-in.
struct Case {
    const Action* action;
    const Plugin* plugin;
};

// Tests named and listed by their action, not by its address.
void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.plugin == &kQuessaMono ? "Quessa Mono: " : "") << c.action->id;
}

class FaultInjection : public ::testing::TestWithParam<Case> {};

TEST_P(FaultInjection, RefusedAllocations) {
    const Action& action = *GetParam().action;
    const Plugin& plugin = *GetParam().plugin;
    const std::string title =
        (&plugin == &kQuessaMono ? "Quessa Mono, " : "") + std::string(action.title);
    if (action.edition == Edition::Vst2) {
        ASSERT_NE(vstEntry(plugin), nullptr) << plugin.vst2Library << ": " << dlerror();
    } else if (action.edition == Edition::Vst3) {
        ASSERT_NE(vst3Entry(), nullptr) << QUESSA_VST3_LIBRARY << ": no factory";
    } else if (action.edition == Edition::Lv2) {
        ASSERT_NE(lv2Descriptor(plugin), nullptr) << lv2Library().error();
    } else {
        ASSERT_NE(clapEntry(), nullptr) << QUESSA_CLAP_LIBRARY << ": " << dlerror();
    }

    const Outcome with = run(action, plugin, 0, false);
    ASSERT_TRUE(with.finished) << title << " without a refusal: " << with.death;
    ASSERT_EQ(with.setupProblem, "") << title;
    const Outcome without = run(action, plugin, 0, false, false);
    ASSERT_TRUE(without.finished) << title << " left out: " << without.death;
    if (action.freed == Freed::Everything) {
        EXPECT_EQ(with.remaining, 0u) << title << " without a refusal left allocations";
    }
    // Without sound in the probe the comparisons below would prove little.
    if (with.instance) {
        const std::string& audio = with.probe.back();
        ASSERT_NE(audio.find_first_not_of(std::string(1, '\0'), audio.find(':') + 2),
                  std::string::npos)
            << title << ": the instance's probe is silent";
    }
    if (action.expected != nullptr) {
        ASSERT_FALSE(with.answer.empty()) << title;
        ASSERT_EQ(with.answer[0], action.expected) << title << " without a refusal";
    }
    std::printf("QUESSA_ALLOCATIONS %s: %llu\n", title.c_str(),
                static_cast<unsigned long long>(with.allocations));
    if (action.allocates == Allocates::Never) {
        EXPECT_EQ(with.allocations, 0u) << title << " allocates";
        const Outcome starved = run(action, plugin, 1, true);
        EXPECT_EQ(judge(action, starved, with, without), "")
            << title << ", every allocation refused";
    }

    for (const bool fromThenOn : {false, true}) {
        const char* mode =
            fromThenOn ? "every allocation from the nth on refused" : "the nth allocation refused";
        // Attempts that went wrong, by what went wrong.
        std::vector<std::pair<std::string, std::vector<uint64_t>>> broken;
        uint64_t attempts = 0;
        for (uint64_t nth = 1;; ++nth) {
            const Outcome got = run(action, plugin, nth, fromThenOn);
            if (got.finished && got.setupProblem.empty() && got.refused == 0) {
                break; // the action made fewer than nth allocations
            }
            ++attempts;
            const std::string problem = judge(action, got, with, without);
            if (!problem.empty()) {
                auto it = broken.begin();
                while (it != broken.end() && it->first != problem) {
                    ++it;
                }
                if (it == broken.end()) {
                    broken.push_back({problem, {}});
                    it = broken.end() - 1;
                }
                it->second.push_back(nth);
            }
            if (nth > with.allocations + 16) {
                ADD_FAILURE() << title << ": refusals go on past the " << with.allocations
                              << " allocations the action makes";
                break;
            }
        }
        size_t failures = 0;
        for (const auto& entry : broken) {
            failures += entry.second.size();
        }
        std::printf("QUESSA_FAULTS %s, %s: %llu attempts, %zu broken\n", title.c_str(), mode,
                    static_cast<unsigned long long>(attempts), failures);
        for (const auto& entry : broken) {
            ADD_FAILURE() << title << ", " << mode << ", n = " << ranges(entry.second) << ": "
                          << entry.first;
        }
    }
}

// Every action on Quessa; on Quessa Mono, those on a plug-in.
std::vector<Case> caseList(const Plugin& plugin) {
    std::vector<Case> list;
    for (const Action& action : kActions) {
        if (&plugin == &kQuessa || action.scope == Scope::Plugin) {
            list.push_back({&action, &plugin});
        }
    }
    return list;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.action->id;
}

INSTANTIATE_TEST_SUITE_P(Actions, FaultInjection, ::testing::ValuesIn(caseList(kQuessa)), caseName);
INSTANTIATE_TEST_SUITE_P(MonoActions, FaultInjection, ::testing::ValuesIn(caseList(kQuessaMono)),
                         caseName);

} // namespace
} // namespace quessa::faults
