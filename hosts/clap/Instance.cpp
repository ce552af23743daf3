/*
 * Creates one plug-in from a library's factory and drives it through the CLAP life cycle: init,
 * activate, start processing, process, then the same way back down. Calls go out through the
 * plug-in's function tables, and the plug-in's own calls return through static callbacks that find
 * this object in host_data. Activation lays out the port buffers that process reuses for every
 * block. A failed construction throws nothing itself but leaves its reason in problem_.
 */
#include "clap/Instance.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace claphost {

Instance::Instance(const Library& library, const std::string& id, std::vector<std::string> withheld)
    : withheld_(std::move(withheld)) {
    host_.clap_version = CLAP_VERSION;
    // The plug-in is given the address of host_, and the callbacks cast host_data back to this
    // object, so the object has to stay at one address for as long as the plug-in exists. The
    // tables are filled before create_plugin because a plug-in may ask for host extensions as
    // early as its init.
    host_.host_data = this;
    host_.name = "Quessa test host";
    host_.vendor = "Orvenna";
    host_.url = "";
    host_.version = "1.0";
    host_.get_extension = &Instance::hostExtension;
    host_.request_restart = &Instance::hostRequest;
    host_.request_process = &Instance::hostRequest;
    host_.request_callback = &Instance::hostRequest;
    hostParams_.rescan = &Instance::hostRescan;
    hostParams_.clear = &Instance::hostClear;
    hostParams_.request_flush = &Instance::hostRequest;
    hostPresetLoad_.on_error = &Instance::hostPresetError;
    hostPresetLoad_.loaded = &Instance::hostPresetLoaded;

    const clap_plugin_factory_t* factory = library.factory();
    if (factory == nullptr) {
        problem_ = library.error().empty() ? library.path() + ": no factory" : library.error();
        return;
    }
    std::string pluginId = id;
    // An empty id means the factory's first plug-in. Its id is copied into pluginId, so both cases
    // go on with a string owned here.
    if (pluginId.empty()) {
        const clap_plugin_descriptor_t* first = factory->get_plugin_count(factory) > 0
                                                    ? factory->get_plugin_descriptor(factory, 0)
                                                    : nullptr;
        if (first == nullptr || first->id == nullptr) {
            problem_ = library.path() + ": the factory describes no plug-in";
            return;
        }
        pluginId = first->id;
    }
    plugin_ = factory->create_plugin(factory, &host_, pluginId.c_str());
    if (plugin_ == nullptr) {
        problem_ = library.path() + ": the factory made no plug-in " + pluginId;
        return;
    }
    // After a failed init plugin_ stays set while initialised_ is not raised, so the destructor
    // skips deactivate but still calls destroy, as CLAP asks of the host.
    if (!plugin_->init(plugin_)) {
        problem_ = library.path() + ": the plug-in's init failed";
        return;
    }
    initialised_ = true;
    // CLAP allows extension queries only once init has succeeded. Either pointer may be null,
    // which is why the methods using them test first and answer with 0, an empty optional or no
    // call.
    params_ = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
    ports_ = static_cast<const clap_plugin_audio_ports_t*>(extension(CLAP_EXT_AUDIO_PORTS));
}

Instance::~Instance() {
    if (plugin_ == nullptr) {
        return;
    }
    if (initialised_) {
        deactivate();
    }
    plugin_->destroy(plugin_);
}

bool Instance::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    // The plug-in is asked first in any case. A refusal while it is already active leaves active_
    // true, so deactivate still reaches it later.
    active_ = plugin_->activate(plugin_, rate, minFrames, maxFrames) || active_;
    if (active_) {
        prepareSpare(maxFrames);
    }
    return active_;
}

uint32_t Instance::portCount(bool input) const {
    return ports_ != nullptr ? ports_->count(plugin_, input) : 0;
}

uint32_t Instance::portChannels(bool input, uint32_t index) const {
    clap_audio_port_info_t info{};
    if (ports_ == nullptr || !ports_->get(plugin_, index, input, &info)) {
        return 0;
    }
    return info.channel_count;
}

// Gives every port after the first its own buffers, since process receives channels for the main
// ports only. The first pass allocates one zeroed channel after another, inputs before outputs;
// the second hands them to the ports. It allocates and queries the plug-in, so it belongs to
// activation and not to each block.
void Instance::prepareSpare(uint32_t maxFrames) {
    spare_.clear();
    for (int side = 0; side < 2; ++side) {
        const bool input = side == 0;
        sparePointers_[side].clear();
        for (uint32_t port = 1; port < portCount(input); ++port) {
            for (uint32_t c = 0; c < portChannels(input, port); ++c) {
                spare_.emplace_back(maxFrames, 0.0f);
            }
        }
    }
    // Runs on across both sides, because spare_ holds the extra input channels followed by the
    // extra output ones. With two extra input channels, the first extra output channel is
    // spare_[2].
    size_t next = 0;
    for (int side = 0; side < 2; ++side) {
        const bool input = side == 0;
        // At least one entry is made even for a side without ports, because process writes to
        // entry 0 unconditionally. That entry then carries a channel count of 0.
        const uint32_t ports = portCount(input) > 0 ? portCount(input) : 1;
        buffers_[side].assign(ports, clap_audio_buffer_t{});
        for (uint32_t port = 1; port < ports; ++port) {
            for (uint32_t c = 0; c < portChannels(input, port); ++c) {
                sparePointers_[side].push_back(spare_[next++].data());
            }
        }
        // Addresses into sparePointers_ are taken only after its last push_back, since growth
        // could move the array. With input ports of 2, 1 and 2 channels, port 1 starts at offset 0
        // and port 2 at offset 1, in a list of three pointers.
        size_t offset = 0;
        for (uint32_t port = 1; port < ports; ++port) {
            buffers_[side][port].data32 = sparePointers_[side].data() + offset;
            buffers_[side][port].channel_count = portChannels(input, port);
            offset += portChannels(input, port);
        }
    }
    // The main ports' channel counts, read once: a plug-in changes its ports only while
    // inactive, so a host need not ask again for every block.
    mainChannels_[0] = inputChannels();
    mainChannels_[1] = outputChannels();
}

// Processing has to stop before the plug-in is deactivated. Both steps are guarded by their flags,
// so a second call, or the destructor after an explicit call, does nothing.
void Instance::deactivate() {
    stopProcessing();
    if (active_) {
        plugin_->deactivate(plugin_);
        active_ = false;
    }
}

bool Instance::startProcessing() {
    // Stores the plug-in's answer, so after a refusal stopProcessing makes no call to match a
    // start that did not happen.
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void Instance::stopProcessing() {
    if (processing_) {
        plugin_->stop_processing(plugin_);
        processing_ = false;
    }
}

uint32_t Instance::inputChannels() const {
    clap_audio_port_info_t info{};
    // The count is asked first so that port 0 is not requested from a plug-in without inputs.
    if (ports_ == nullptr || ports_->count(plugin_, true) == 0 ||
        !ports_->get(plugin_, 0, true, &info)) {
        return 0;
    }
    return info.channel_count;
}

uint32_t Instance::outputChannels() const {
    clap_audio_port_info_t info{};
    if (ports_ == nullptr || ports_->count(plugin_, false) == 0 ||
        !ports_->get(plugin_, 0, false, &info)) {
        return 0;
    }
    return info.channel_count;
}

clap_process_status Instance::process(float** inputs, float** outputs, uint32_t frames,
                                      const InputEvents& in, OutputEvents& out) {
    if (buffers_[0].empty()) {
        prepareSpare(0); // not activated through this wrapper: the main ports only
    }
    // Only the main ports' pointers change from block to block. The caller's arrays must hold as
    // many channels as mainChannels_ recorded, and frames must stay within the maximum given to
    // activate, which is the length of the spare channels.
    buffers_[0][0].data32 = inputs;
    buffers_[0][0].channel_count = mainChannels_[0];
    buffers_[1][0].data32 = outputs;
    buffers_[1][0].channel_count = mainChannels_[1];
    clap_process_t block{};
    block.steady_time = steadyTime_;
    block.frames_count = frames;
    // A null transport tells a CLAP plug-in that the host runs free, without tempo or song
    // position.
    block.transport = nullptr;
    block.audio_inputs = buffers_[0].data();
    block.audio_outputs = buffers_[1].data();
    block.audio_inputs_count = static_cast<uint32_t>(buffers_[0].size());
    block.audio_outputs_count = static_cast<uint32_t>(buffers_[1].size());
    block.in_events = in.list();
    block.out_events = out.list();
    // Advances whatever status the plug-in returns, and deactivate does not reset it. Two blocks
    // of 64 frames in a row are stamped 64 apart.
    steadyTime_ += frames;
    return plugin_->process(plugin_, &block);
}

uint32_t Instance::parameterCount() const {
    return params_ != nullptr ? params_->count(plugin_) : 0;
}

std::optional<clap_param_info_t> Instance::parameterInfo(uint32_t index) const {
    clap_param_info_t info{};
    if (params_ == nullptr || !params_->get_info(plugin_, index, &info)) {
        return std::nullopt;
    }
    return info;
}

std::optional<double> Instance::value(clap_id id) const {
    double v = 0.0;
    if (params_ == nullptr || !params_->get_value(plugin_, id, &v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::string> Instance::valueText(clap_id id, double v) const {
    char text[CLAP_NAME_SIZE] = {};
    // One byte less than the array is offered, so the final zero survives even if the plug-in
    // fills all it was given.
    if (params_ == nullptr || !params_->value_to_text(plugin_, id, v, text, sizeof text - 1)) {
        return std::nullopt;
    }
    return std::string(text);
}

std::optional<double> Instance::textValue(clap_id id, const std::string& text) const {
    double v = 0.0;
    if (params_ == nullptr || !params_->text_to_value(plugin_, id, text.c_str(), &v)) {
        return std::nullopt;
    }
    return v;
}

void Instance::flush(const InputEvents& in, OutputEvents& out) {
    if (params_ != nullptr) {
        params_->flush(plugin_, in.list(), out.list());
    }
}

uint32_t Instance::latency() const {
    const auto* ext = static_cast<const clap_plugin_latency_t*>(extension(CLAP_EXT_LATENCY));
    return ext != nullptr ? ext->get(plugin_) : 0;
}

uint32_t Instance::tail() const {
    const auto* ext = static_cast<const clap_plugin_tail_t*>(extension(kClapExtTail));
    return ext != nullptr ? ext->get(plugin_) : 0;
}

namespace {

struct Sink {
    std::vector<uint8_t> bytes;
    // Takes the whole buffer on every call, so a plug-in saving its state meets no partial write
    // here.
    static int64_t write(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
        auto* self = static_cast<Sink*>(stream->ctx);
        const auto* b = static_cast<const uint8_t*>(buffer);
        self->bytes.insert(self->bytes.end(), b, b + size);
        return static_cast<int64_t>(size);
    }
};

struct Source {
    const std::vector<uint8_t>* bytes;
    size_t position;
    size_t piece;
    // Returns the smallest of what is left, what was asked for and piece, to exercise plug-ins
    // with short reads. Ten bytes with a piece of 4 arrive as 4, 4 and 2, and then 0, which marks
    // the end of the stream.
    static int64_t read(const clap_istream_t* stream, void* buffer, uint64_t size) {
        auto* self = static_cast<Source*>(stream->ctx);
        uint64_t n = self->bytes->size() - self->position;
        n = n < size ? n : size;
        n = n < self->piece ? n : self->piece;
        if (n > 0) { // an empty vector's data may be null
            std::memcpy(buffer, self->bytes->data() + self->position, n);
        }
        self->position += n;
        return static_cast<int64_t>(n);
    }
};

} // namespace

std::optional<std::vector<uint8_t>> Instance::saveState() const {
    const auto* state = static_cast<const clap_plugin_state_t*>(extension(CLAP_EXT_STATE));
    Sink sink;
    const clap_ostream_t stream = {&sink, &Sink::write};
    // If the save fails, whatever the sink has collected is dropped and the caller gets an empty
    // optional, not a partial state.
    if (state == nullptr || !state->save(plugin_, &stream)) {
        return std::nullopt;
    }
    return sink.bytes;
}

bool Instance::loadState(const std::vector<uint8_t>& bytes, size_t piece) const {
    const auto* state = static_cast<const clap_plugin_state_t*>(extension(CLAP_EXT_STATE));
    // A piece of 0 is raised to 1, because a read returning 0 would look like the end of the
    // stream. The source only points at the caller's bytes and lives on the stack, so it serves
    // the load call alone.
    Source source{&bytes, 0, piece > 0 ? piece : 1};
    const clap_istream_t stream = {&source, &Source::read};
    return state != nullptr && state->load(plugin_, &stream);
}

bool Instance::loadPreset(uint32_t kind, const char* location, const char* key) const {
    const auto* load = static_cast<const clap_plugin_preset_load_t*>(extension(kClapExtPresetLoad));
    // The draft id is tried only when the plug-in does not answer to the final one; both are used
    // through the same table type.
    if (load == nullptr) {
        load = static_cast<const clap_plugin_preset_load_t*>(extension(kClapExtPresetLoadDraft));
    }
    return load != nullptr && load->from_location(plugin_, kind, location, key);
}

const void* Instance::hostExtension(const clap_host_t* host, const char* id) {
    auto* self = static_cast<Instance*>(host->host_data);
    if (id == nullptr) {
        return nullptr;
    }
    // Recorded before the decision, so refused and repeated requests are listed too; only a null
    // id leaves no trace.
    self->askedExtensions.emplace_back(id);
    // An extension is offered when the id matches and that exact name is not withheld. Withholding
    // kClapExtPresetLoad alone therefore still leaves the draft id answered.
    const auto offered = [self, id](const char* name) {
        return std::strcmp(id, name) == 0 &&
               std::find(self->withheld_.begin(), self->withheld_.end(), name) ==
                   self->withheld_.end();
    };
    if (offered(CLAP_EXT_PARAMS)) {
        return &self->hostParams_;
    }
    if (offered(kClapExtPresetLoad) || offered(kClapExtPresetLoadDraft)) {
        return &self->hostPresetLoad_;
    }
    return nullptr;
}

// Stands in for the restart, process, callback and flush requests alike and drops them, so a
// caller that wants a flush has to call it itself.
void Instance::hostRequest(const clap_host_t*) {}

void Instance::hostRescan(const clap_host_t* host, clap_param_rescan_flags flags) {
    auto* self = static_cast<Instance*>(host->host_data);
    ++self->rescans;
    // Keeps the flags of the latest call only, while rescans counts them all.
    self->rescanFlags = flags;
}

void Instance::hostClear(const clap_host_t*, clap_id, clap_param_clear_flags) {}

namespace {

// Keeps a null text apart from an empty one, so a report shows which of the two the plug-in
// passed.
std::optional<std::string> optionalText(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

void Instance::hostPresetError(const clap_host_t* host, uint32_t kind, const char* location,
                               const char* key, int32_t osError, const char* message) {
    PresetReport report;
    report.kind = kind;
    report.location = optionalText(location);
    report.key = optionalText(key);
    report.osError = osError;
    // Unlike location and key, a null message becomes an empty string, as a std::string cannot be
    // built from null.
    report.message = message != nullptr ? message : "";
    static_cast<Instance*>(host->host_data)->presetReports.push_back(report);
}

void Instance::hostPresetLoaded(const clap_host_t* host, uint32_t kind, const char* location,
                                const char* key) {
    PresetReport report;
    report.loaded = true;
    report.kind = kind;
    report.location = optionalText(location);
    report.key = optionalText(key);
    // Goes into the same list as the errors, so the reports keep the order in which the plug-in
    // made them.
    static_cast<Instance*>(host->host_data)->presetReports.push_back(report);
}

} // namespace claphost
