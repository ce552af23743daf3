// What the CLAP fuzz targets share: a whole CLAP host session as a script, on one plug-in of
// the library's list (fuzz_clap_session.cpp, fuzz_clap_preset_session.cpp).
//
// The CLAP edition's entry (clap_entry, linked in) is initialised, its factory makes
// one instance of the plug-in for a host that offers the params extension, and the instance
// is initialised. Its audio ports, one each way, have the plug-in's channels (two for Quessa,
// one for Quessa Mono). Each step of the script then is one thing a host (or a careless one)
// does: queue a parameter value event for the next process or flush (any id, the
// plug-in's and far beyond; any value, NaN, infinities and raw bits among them; any
// time, unsorted and past the block), queue an event of another kind or space or one
// too short for its type, activate at any rate and block bounds, deactivate, start and
// stop processing, reset, flush, save the state and load it back, load a state of any
// bytes through a stream that hands them over in pieces, ask for values and texts, or
// process 0 to 4096 frames with separate, in-place or crossed buffers, in any order.
// Each block gets fresh, exactly sized buffers, so a read past the end or of an earlier
// block shows under the address sanitizer. With preset steps (fuzz_clap_preset_session), the
// host offers its preset-load extension under its id, under the draft id or not at all (the
// script's first byte says which), and four more steps in the script's choice of a step
// each ask the plug-in to load a preset: of any kind (the plug-in's, a file, 2, any),
// location (none, "", a path, bytes) and key (a program's key, its name, a key altered,
// "", none, bytes), through the plug-in's extension under either id. The session ends with
// stop, deactivate, destroy and deinit.
//
// After every process and flush: no allocation in it (counted by the sanitizer's
// allocator hooks under libFuzzer and in the sanitizing replay, by the program's own
// allocator in the plain replay); every parameter's value finite and within its range;
// every meter value sent finite; when the block was processed, every output sample
// finite whenever every input sample since the last activate or reset was finite and
// not absurdly loud. After every preset load: no allocation in it; the answer true exactly
// for the plug-in's kind, no location and a program's key; the host told exactly once, of
// the request as made (loaded when true, on_error when false) when it offers the extension,
// never when it does not; a refused load leaves the state as it was; every value within
// its range.
#pragma once

#include "AudioHeap.h"
#include "FuzzInput.h"
#include "clap/Events.h"
#include "formats/clap/PresetAbi.h"
#include "framework/PluginList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace quessa::fuzz {
namespace {

constexpr int32_t kMaxSteps = 128;
constexpr uint32_t kMaxChannels = 2;
constexpr int64_t kMaxFramesPerSession = 32768;
constexpr uint32_t kMaxBlock = 4096;
constexpr size_t kMaxStateBytes = 1024;

const double kRates[] = {44100.0,  48000.0,  96000.0, 192000.0, 22050.0, 8000.0,   1000.0,
                         384000.0, 768000.0, 0.0,     -48000.0, NAN,     INFINITY, 1.0e300};

const uint32_t kBlockLengths[] = {0,   1,   2,   3,   7,   8,    31,   32,   39,   40,  41,
                                  63,  64,  127, 128, 129, 255,  256,  257,  511,  512, 513,
                                  999, 333, 17,  100, 500, 1024, 2048, 4095, 4096, 1000};

// Values a host may send: each parameter's range and beyond, and what no sane host sends.
double eventValue(ByteReader& in) {
    static const double kPlain[] = {
        0.0,      1.0,    2.0,    3.0,    -1.0,    0.5,     -12.0, 12.0, -13.0,    -24.0,    -60.0,
        -61.0,    3000.0, 5000.0, 7000.0, 14000.0, 20000.0, 10.0,  55.0, 250.0,    0.7,      6.0,
        1.0e-300, -0.0,   1.0e9,  -1.0e9, 3.4e38,  1.0e300, NAN,   -NAN, INFINITY, -INFINITY};
    const uint8_t b = in.u8();
    if (b < 160) {
        return kPlain[b % (sizeof kPlain / sizeof kPlain[0])];
    }
    if (b < 200) {
        const uint64_t bits = static_cast<uint64_t>(in.u32()) | static_cast<uint64_t>(in.u32())
                                                                    << 32;
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    return static_cast<double>(oddFloat(in));
}

// A parameter id: the plug-in's and just beyond, or far off.
clap_id eventId(ByteReader& in, uint32_t count) {
    const uint8_t b = in.u8();
    if (b >= 248) {
        static const clap_id kFar[] = {CLAP_INVALID_ID, UINT32_MAX - 1, 1u << 31, 255, 256,
                                       65536,           1000,           64};
        return kFar[b - 248];
    }
    return b % (count + 3);
}

uint32_t eventTime(ByteReader& in) {
    const uint8_t b = in.u8();
    if (b >= 240) {
        static const uint32_t kFar[] = {UINT32_MAX, 1u << 31, 65536, 4097, 8192, 100000, 4096, 1};
        return kFar[b % 8];
    }
    return b < 128 ? b : in.u16() % (kMaxBlock + 1);
}

// The host's streams over the test's own bytes, handed over in pieces of 1 to 256 bytes.
struct OutStream {
    clap_ostream_t stream{};
    std::vector<uint8_t> bytes;
    uint32_t piece = 256;
    OutStream() {
        stream.ctx = this;
        stream.write = [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
            auto* self = static_cast<OutStream*>(s->ctx);
            const uint64_t n = std::min<uint64_t>(size, self->piece);
            const auto* from = static_cast<const uint8_t*>(data);
            self->bytes.insert(self->bytes.end(), from, from + n);
            return static_cast<int64_t>(n);
        };
    }
};
struct InStream {
    clap_istream_t stream{};
    std::vector<uint8_t> bytes;
    size_t at = 0;
    uint32_t piece = 256;
    bool failAtEnd = false; // an error instead of the end of the stream
    InStream() {
        stream.ctx = this;
        stream.read = [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
            auto* self = static_cast<InStream*>(s->ctx);
            if (self->at == self->bytes.size() && self->failAtEnd) {
                return -1;
            }
            const uint64_t n = std::min<uint64_t>(
                {size, static_cast<uint64_t>(self->bytes.size() - self->at), self->piece});
            if (n > 0) {
                std::memcpy(data, self->bytes.data() + self->at, n);
            }
            self->at += n;
            return static_cast<int64_t>(n);
        };
    }
};

enum class Link : uint8_t { Separate, InPlace, Crossed };

// The steps a script chooses from: the session's, or those and preset loads.
enum class Steps : uint8_t { Session, WithPresetLoads };
constexpr uint8_t kSessionSteps = 20;
constexpr uint8_t kPresetLoadSteps = 4;

class Session {
public:
    // A session of the list's plug-in at `index`.
    Session(const uint8_t* data, size_t size, uint32_t index, Steps steps = Steps::Session)
        : in_(data, size), steps_(steps) {
        const qvx::PluginEntry* entry = qvx::libraryPlugins().at(static_cast<int32_t>(index));
        require(entry != nullptr, "no such plug-in in the list", index);
        description_ = &entry->describe();
        require(clap_entry.init != nullptr && clap_entry.init("/nonexistent/quessa.clap"),
                "clap_entry init failed");
        factory_ = static_cast<const clap_plugin_factory_t*>(
            clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        require(factory_ != nullptr && factory_->get_plugin_count(factory_) == 2, "no factory");
        const clap_plugin_descriptor_t* d = factory_->get_plugin_descriptor(factory_, index);
        require(d != nullptr && d->id != nullptr, "no descriptor", index);
        if (steps_ == Steps::WithPresetLoads) {
            static const char* const kOffered[] = {kClapExtPresetLoad, kClapExtPresetLoadDraft,
                                                   nullptr};
            presetLoadId_ = in_.pick(kOffered);
        }

        hostParams_.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
        hostParams_.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
        hostParams_.request_flush = [](const clap_host_t*) {};
        host_.clap_version = CLAP_VERSION;
        host_.host_data = this;
        host_.name = "fuzz";
        host_.vendor = "";
        host_.url = "";
        host_.version = "1";
        host_.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            auto* self = static_cast<Session*>(h->host_data);
            if (self->presetLoadId_ != nullptr && std::strcmp(id, self->presetLoadId_) == 0) {
                return &self->hostPresetLoad_;
            }
            return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &self->hostParams_ : nullptr;
        };
        hostPresetLoad_.on_error = [](const clap_host_t* h, uint32_t kind, const char* location,
                                      const char* key, int32_t, const char*) {
            static_cast<Session*>(h->host_data)->heard(false, kind, location, key);
        };
        hostPresetLoad_.loaded = [](const clap_host_t* h, uint32_t kind, const char* location,
                                    const char* key) {
            static_cast<Session*>(h->host_data)->heard(true, kind, location, key);
        };
        host_.request_restart = [](const clap_host_t*) {};
        host_.request_process = [](const clap_host_t*) {};
        host_.request_callback = [](const clap_host_t*) {};

        plugin_ = factory_->create_plugin(factory_, &host_, d->id);
        require(plugin_ != nullptr, "create_plugin failed");
        require(plugin_->init(plugin_), "the plug-in's init failed");
        params_ = static_cast<const clap_plugin_params_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state_ = static_cast<const clap_plugin_state_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        require(params_ != nullptr && state_ != nullptr, "params or state extension missing");
        count_ = params_->count(plugin_);
        for (uint32_t i = 0; i < count_; ++i) {
            clap_param_info_t info{};
            require(params_->get_info(plugin_, i, &info), "get_info failed", i);
            infos_.push_back(info);
        }
        // One audio port each way, of the plug-in's channels.
        const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_AUDIO_PORTS));
        require(ports != nullptr, "audio-ports extension missing");
        for (const bool input : {true, false}) {
            clap_audio_port_info_t port{};
            require(ports->count(plugin_, input) == 1 && ports->get(plugin_, 0, input, &port),
                    "not one audio port each way");
            require(port.channel_count == static_cast<uint32_t>(input ? description_->numInputs
                                                                      : description_->numOutputs),
                    "an audio port of other channels", port.channel_count);
        }
        channels_ = static_cast<uint32_t>(description_->numInputs);
        require(channels_ >= 1 && channels_ <= kMaxChannels &&
                    description_->numOutputs == description_->numInputs,
                "the plug-in's channels", channels_);
    }

    ~Session() {
        if (processing_) {
            plugin_->stop_processing(plugin_);
        }
        if (active_) {
            plugin_->deactivate(plugin_);
        }
        plugin_->destroy(plugin_);
        clap_entry.deinit();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void run() {
        for (int32_t step = 0; step < kMaxSteps && !in_.empty(); ++step) {
            runStep();
        }
        // The session always ends with a block, so every script is heard.
        if (!active_) {
            active_ = plugin_->activate(plugin_, 48000.0, 1, kMaxBlock);
            require(active_, "activate at 48 kHz failed");
            resetPending_ = true;
        }
        if (!processing_) {
            processing_ = plugin_->start_processing(plugin_);
        }
        processFrames(64, Link::Separate, true);
    }

private:
    void runStep() {
        const uint8_t step =
            in_.u8() %
            (steps_ == Steps::WithPresetLoads ? kSessionSteps + kPresetLoadSteps : kSessionSteps);
        if (step >= kSessionSteps) {
            presetLoad();
            return;
        }
        switch (step) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: // a parameter value for the next process or flush
            events_.addValue(eventId(in_, count_), eventValue(in_), eventTime(in_));
            return;
        case 5: { // an event the plug-in passes over: another type or space, or too short
            clap_event_param_value_t event{};
            event.header.size = sizeof event;
            event.header.time = eventTime(in_);
            event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            event.header.type = CLAP_EVENT_PARAM_VALUE;
            event.param_id = eventId(in_, count_);
            event.value = eventValue(in_);
            const uint8_t b = in_.u8();
            switch (b % 4) {
            case 0:
                event.header.type = static_cast<uint16_t>(in_.u16());
                break;
            case 1:
                event.header.space_id = static_cast<uint16_t>(1 + in_.u8());
                break;
            case 2:
                event.header.size = in_.u8() % sizeof event;
                break;
            default:
                event.header.type = CLAP_EVENT_PARAM_MOD;
                break;
            }
            if (event.header.size >= sizeof(clap_event_header_t)) {
                events_.add(&event.header);
            }
            return;
        }
        case 6: { // activate at any rate and bounds (refused while active or for nonsense)
            const double rate = in_.pick(kRates);
            const uint32_t minFrames = in_.u8() % 2 == 0 ? 1 : in_.u16();
            const uint32_t maxFrames = in_.u8() < 200 ? kMaxBlock : in_.u16() % (kMaxBlock + 1);
            const bool wasActive = active_;
            const bool on = plugin_->activate(plugin_, rate, minFrames, maxFrames);
            require(!(on && wasActive), "activate answered true while active");
            if (on) {
                active_ = true;
                resetPending_ = true;
            }
            return;
        }
        case 7:
            if (in_.u8() % 4 != 0 && processing_) {
                plugin_->stop_processing(plugin_); // hosts stop before they deactivate
                processing_ = false;
            }
            plugin_->deactivate(plugin_);
            active_ = false;
            processing_ = false;
            return;
        case 8: {
            const bool started = plugin_->start_processing(plugin_);
            require(!started || active_, "start_processing answered true while inactive");
            processing_ = processing_ || started;
            return;
        }
        case 9:
            plugin_->stop_processing(plugin_);
            processing_ = false;
            return;
        case 10:
            plugin_->reset(plugin_);
            resetPending_ = true;
            return;
        case 11:
            flush();
            return;
        case 12: { // save, then load the saved state back
            OutStream out;
            out.piece = 1 + in_.u8();
            require(state_->save(plugin_, &out.stream), "state save failed");
            InStream back;
            back.bytes = out.bytes;
            back.piece = 1 + in_.u8();
            require(state_->load(plugin_, &back.stream), "the saved state did not load");
            checkValues();
            return;
        }
        case 13: { // a state of any bytes
            InStream blob;
            blob.bytes = in_.bytes(in_.u16() % kMaxStateBytes);
            blob.piece = 1 + in_.u8();
            blob.failAtEnd = in_.u8() % 8 == 0;
            state_->load(plugin_, &blob.stream);
            checkValues();
            return;
        }
        case 14:
            texts();
            return;
        default: {
            const uint8_t b = in_.u8();
            const uint32_t frames = b < 200 ? in_.pick(kBlockLengths) : in_.u16() % (kMaxBlock + 1);
            processFrames(frames, static_cast<Link>(in_.u8() % 3), in_.u8() % 16 != 0);
            return;
        }
        }
    }

    // Every value finite and within its parameter's range (CLAP's values).
    void checkValues() {
        for (uint32_t i = 0; i < count_; ++i) {
            double value = NAN;
            require(params_->get_value(plugin_, i, &value), "get_value failed", i);
            const double lower = std::min(infos_[i].min_value, infos_[i].max_value);
            const double upper = std::max(infos_[i].min_value, infos_[i].max_value);
            require(std::isfinite(value) && value >= lower && value <= upper,
                    "a value outside its range", i);
        }
    }

    void checkSent() {
        for (uint32_t i = 0; i < sent_.count(); ++i) {
            const clap_event_param_value_t& e = sent_.value(i);
            require(e.param_id < count_ && std::isfinite(e.value), "a meter value not finite",
                    e.param_id);
        }
    }

    void flush() {
        sent_.clear();
        const uint64_t before = audioAllocations();
        {
            AudioCall call;
            params_->flush(plugin_, events_.list(), sent_.list());
        }
        require(audioAllocations() == before, "flush allocated");
        events_.clear();
        checkValues();
        checkSent();
    }

    // Texts of any value into a buffer of any size, and a text of the script read back.
    void texts() {
        const clap_id id = eventId(in_, count_);
        const double value = eventValue(in_);
        const uint32_t size = in_.u8() % 80;
        std::vector<char> display(size + 1, 'x');
        const bool shown = params_->value_to_text(plugin_, id, value, display.data(), size);
        require(!shown || id < count_, "a text of an unknown parameter", id);
        require(display[size] == 'x', "value_to_text wrote past its buffer", size);
        if (shown) {
            require(std::memchr(display.data(), 0, size) != nullptr, "a text not terminated", id);
            double back = NAN;
            if (params_->text_to_value(plugin_, id, display.data(), &back)) {
                require(std::isfinite(back), "a text read back as a value not finite", id);
            }
        }
        std::vector<uint8_t> typed = in_.bytes(in_.u8() % 40);
        typed.push_back(0);
        double read = NAN;
        if (params_->text_to_value(plugin_, id, reinterpret_cast<const char*>(typed.data()),
                                   &read)) {
            require(id < count_ && std::isfinite(read), "a typed text read as no value", id);
        }
    }

    // Fresh buffers of exactly `frames` samples (one for 0 frames), then one process.
    void processFrames(uint32_t frames, Link link, bool portsRight) {
        if (framesLeft_ <= 0) {
            return;
        }
        frames = static_cast<uint32_t>(std::min<int64_t>(frames, framesLeft_));
        framesLeft_ -= frames;
        const size_t samples = frames > 0 ? frames : 1;

        std::vector<float> inputs[kMaxChannels];
        std::vector<float> outputs[kMaxChannels];
        const bool modest = fillInputs(in_, inputs, static_cast<size_t>(channels_), samples);
        float* in[kMaxChannels] = {inputs[0].data(), inputs[1].data()};
        float* out[kMaxChannels] = {};
        for (uint32_t c = 0; c < channels_; ++c) {
            switch (link) {
            case Link::Separate:
                outputs[c].assign(samples, NAN); // a sample left unwritten shows
                out[c] = outputs[c].data();
                break;
            case Link::InPlace:
                out[c] = in[c];
                break;
            case Link::Crossed: // each output on the other channel's input (a single one on its
                                // own)
                out[c] = in[(c + 1) % channels_];
                break;
            }
        }
        clap_audio_buffer_t inPort{};
        inPort.data32 = in;
        inPort.channel_count = channels_;
        clap_audio_buffer_t outPort{};
        outPort.data32 = out;
        outPort.channel_count = channels_;
        if (!portsRight) { // a port layout the plug-in does not have: a channel less or more
            (in_.u8() % 2 == 0 ? inPort : outPort).channel_count =
                in_.u8() % 2 == 0 ? channels_ - 1 : channels_ + 1;
        }
        clap_process_t process{};
        process.steady_time = -1;
        process.frames_count = frames;
        process.audio_inputs = &inPort;
        process.audio_outputs = &outPort;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = events_.list();
        process.out_events = sent_.list();
        sent_.clear();

        const uint64_t before = audioAllocations();
        clap_process_status status = CLAP_PROCESS_ERROR;
        {
            AudioCall call;
            status = plugin_->process(plugin_, &process);
        }
        require(audioAllocations() == before, "process allocated", static_cast<long>(frames));
        events_.clear();
        require(status != CLAP_PROCESS_ERROR || !active_ || !portsRight,
                "process refused a block of an active instance", static_cast<long>(frames));
        require(status == CLAP_PROCESS_ERROR || active_, "process ran while inactive");
        checkValues();
        checkSent();
        if (status == CLAP_PROCESS_ERROR || frames == 0) {
            return;
        }
        if (resetPending_) {
            tainted_ = false;
            resetPending_ = false;
        }
        tainted_ = tainted_ || !modest;
        if (tainted_) {
            return;
        }
        for (uint32_t c = 0; c < channels_; ++c) {
            for (uint32_t n = 0; n < frames; ++n) {
                require(std::isfinite(out[c][n]), "output not finite from finite input",
                        static_cast<long>(n));
            }
        }
    }

    // The state as the plug-in saves it.
    std::vector<uint8_t> savedState() {
        OutStream out;
        require(state_->save(plugin_, &out.stream), "state save failed");
        return out.bytes;
    }

    // A load key of one of the plug-in's programs, the program's name, a key altered (a
    // letter changed, one less, one more), "" or bytes of the script; false for none.
    bool presetKey(std::vector<char>& key) {
        require(description_->programs != nullptr && description_->numPrograms > 0,
                "the plug-in has no programs");
        const qvx::Program& program = description_->programs[in_.u8() % description_->numPrograms];
        std::string text;
        switch (in_.u8() % 6) {
        case 0:
            text = program.slug;
            break;
        case 1:
            text = program.name;
            break;
        case 2: {
            text = program.slug;
            const uint8_t b = in_.u8();
            if (b % 3 == 0 && !text.empty()) {
                text[b % text.size()] ^= static_cast<char>(1 + in_.u8() % 127);
            } else if (b % 3 == 1 && !text.empty()) {
                text.pop_back();
            } else {
                text += static_cast<char>(in_.u8());
            }
            break;
        }
        case 3:
            break;
        case 4:
            return false;
        default: {
            const std::vector<uint8_t> bytes = in_.bytes(in_.u8() % 40);
            text.assign(bytes.begin(), bytes.end());
            break;
        }
        }
        key.assign(text.begin(), text.end());
        key.push_back('\0');
        return true;
    }

    // Whether some program of the plug-in has this load key.
    bool knownKey(const char* key) const {
        for (int32_t p = 0; key != nullptr && p < description_->numPrograms; ++p) {
            const char* slug = description_->programs[p].slug;
            if (slug != nullptr && slug[0] != '\0' && std::strcmp(slug, key) == 0) {
                return true;
            }
        }
        return false;
    }

    // A preset load of any kind, location and key through the plug-in's preset-load extension,
    // under its id or the draft one.
    void presetLoad() {
        static const uint32_t kKinds[] = {kClapPresetLocationPlugin, kClapPresetLocationFile, 2};
        const uint8_t k = in_.u8() % 4;
        const uint32_t kind = k < 3 ? kKinds[k] : in_.u32();
        std::vector<char> location;
        bool hasLocation = true;
        switch (in_.u8() % 4) {
        case 0:
            hasLocation = false;
            break;
        case 1: // ""
            break;
        case 2: {
            static const char kPath[] = "/presets/vocal-ess.clap-preset";
            location.assign(kPath, kPath + sizeof kPath - 1);
            break;
        }
        default: {
            const std::vector<uint8_t> bytes = in_.bytes(in_.u8() % 64);
            location.assign(bytes.begin(), bytes.end());
            break;
        }
        }
        location.push_back('\0');
        std::vector<char> key;
        const bool hasKey = presetKey(key);
        const char* extensionId = in_.u8() % 2 == 0 ? kClapExtPresetLoad : kClapExtPresetLoadDraft;
        const auto* load = static_cast<const clap_plugin_preset_load_t*>(
            plugin_->get_extension(plugin_, extensionId));
        require(load != nullptr && load->from_location != nullptr, "preset-load extension missing");

        request_ = {kind, hasLocation ? location.data() : nullptr, hasKey ? key.data() : nullptr};
        const bool applies = kind == kClapPresetLocationPlugin && request_.location == nullptr &&
                             knownKey(request_.key);
        const std::vector<uint8_t> before = savedState();
        loadedCalls_ = 0;
        errorCalls_ = 0;
        const uint64_t allocations = audioAllocations();
        bool loaded = false;
        {
            AudioCall call; // a main-thread call, counted the same way
            loaded = load->from_location(plugin_, request_.kind, request_.location, request_.key);
        }
        require(audioAllocations() == allocations, "preset load allocated");
        require(loaded == applies, "preset load answered otherwise", loaded ? 1 : 0);
        const bool listens = presetLoadId_ != nullptr;
        require(loadedCalls_ == (listens && loaded ? 1 : 0) &&
                    errorCalls_ == (listens && !loaded ? 1 : 0),
                "the host was told otherwise of a preset load", 10 * loadedCalls_ + errorCalls_);
        if (!loaded) {
            require(savedState() == before, "a refused preset load changed the state");
        }
        checkValues();
    }

    // The host's preset-load extension told of the request under way.
    void heard(bool loaded, uint32_t kind, const char* location, const char* key) {
        ++(loaded ? loadedCalls_ : errorCalls_);
        const auto same = [](const char* a, const char* b) {
            return a == nullptr ? b == nullptr : b != nullptr && std::strcmp(a, b) == 0;
        };
        require(kind == request_.kind && same(location, request_.location) &&
                    same(key, request_.key),
                "the host was told of another preset load");
    }

    struct PresetRequest {
        uint32_t kind = 0;
        const char* location = nullptr;
        const char* key = nullptr;
    };

    ByteReader in_;
    const Steps steps_;
    const qvx::PluginDescription* description_ = nullptr;
    uint32_t channels_ = 0; // each way
    const clap_plugin_factory_t* factory_ = nullptr;
    clap_host_t host_{};
    clap_host_params_t hostParams_{};
    // The id under which the host offers its preset-load extension (none when null).
    const char* presetLoadId_ = nullptr;
    clap_host_preset_load_t hostPresetLoad_{};
    PresetRequest request_;
    long loadedCalls_ = 0;
    long errorCalls_ = 0;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    uint32_t count_ = 0;
    std::vector<clap_param_info_t> infos_;
    claphost::InputEvents events_;
    claphost::OutputEvents sent_;
    bool active_ = false;
    bool processing_ = false;
    bool resetPending_ = false;
    bool tainted_ = false;
    int64_t framesLeft_ = kMaxFramesPerSession;
};

} // namespace
} // namespace quessa::fuzz
