// Fuzz target: a whole CLAP host session as a script.
//
// The CLAP edition's entry (clap_entry, linked in) is initialised, its factory makes
// one instance for a host that offers the params extension, and the instance is
// initialised. Each step of the script then is one thing a host (or a careless one)
// does: queue a parameter value event for the next process or flush (any id, the
// plug-in's and far beyond; any value, NaN, infinities and raw bits among them; any
// time, unsorted and past the block), queue an event of another kind or space or one
// too short for its type, activate at any rate and block bounds, deactivate, start and
// stop processing, reset, flush, save the state and load it back, load a state of any
// bytes through a stream that hands them over in pieces, ask for values and texts, or
// process 0 to 4096 frames with separate, in-place or crossed buffers, in any order.
// Each block gets fresh, exactly sized buffers, so a read past the end or of an earlier
// block shows under the address sanitizer. The session ends with stop, deactivate,
// destroy and deinit.
//
// After every process and flush: no allocation in it (counted by the sanitizer's
// allocator hooks under libFuzzer and in the sanitizing replay, by the program's own
// allocator in the plain replay); every parameter's value finite and within its range;
// every meter value sent finite; when the block was processed, every output sample
// finite whenever every input sample since the last activate or reset was finite and
// not absurdly loud.
#include "AudioHeap.h"
#include "FuzzInput.h"
#include "clap/Events.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace quessa::fuzz {
namespace {

constexpr int32_t kMaxSteps = 128;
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

class Session {
public:
    Session(const uint8_t* data, size_t size) : in_(data, size) {
        require(clap_entry.init != nullptr && clap_entry.init("/nonexistent/quessa.clap"),
                "clap_entry init failed");
        factory_ = static_cast<const clap_plugin_factory_t*>(
            clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        require(factory_ != nullptr && factory_->get_plugin_count(factory_) == 2, "no factory");
        const clap_plugin_descriptor_t* d = factory_->get_plugin_descriptor(factory_, 0);
        require(d != nullptr && d->id != nullptr, "no descriptor");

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
            return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &self->hostParams_ : nullptr;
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
        switch (in_.u8() % 20) {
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

        std::vector<float> inputs[2];
        std::vector<float> outputs[2];
        bool modest = true;
        for (auto& channel : inputs) {
            channel.resize(samples);
            const uint8_t kind = in_.u8();
            const float amplitude = in_.pick(kAmplitudes);
            fillChannel(in_, channel, kind, amplitude, in_.u16());
            for (float x : channel) {
                modest = modest && std::fabs(x) <= kLoud;
            }
        }
        float* in[2] = {inputs[0].data(), inputs[1].data()};
        float* out[2] = {};
        switch (link) {
        case Link::Separate:
            for (int c = 0; c < 2; ++c) {
                outputs[c].assign(samples, NAN); // a sample left unwritten shows
                out[c] = outputs[c].data();
            }
            break;
        case Link::InPlace:
            out[0] = in[0];
            out[1] = in[1];
            break;
        case Link::Crossed:
            out[0] = in[1];
            out[1] = in[0];
            break;
        }
        clap_audio_buffer_t inPort{};
        inPort.data32 = in;
        inPort.channel_count = 2;
        clap_audio_buffer_t outPort{};
        outPort.data32 = out;
        outPort.channel_count = 2;
        if (!portsRight) { // a port layout the plug-in does not have
            (in_.u8() % 2 == 0 ? inPort : outPort).channel_count = in_.u8() % 2 == 0 ? 1 : 3;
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
        for (int c = 0; c < 2; ++c) {
            for (uint32_t n = 0; n < frames; ++n) {
                require(std::isfinite(out[c][n]), "output not finite from finite input",
                        static_cast<long>(n));
            }
        }
    }

    ByteReader in_;
    const clap_plugin_factory_t* factory_ = nullptr;
    clap_host_t host_{};
    clap_host_params_t hostParams_{};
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quessa::fuzz::Session session(data, size);
    session.run();
    return 0;
}
