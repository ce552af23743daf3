// One CLAP plug-in instance made by a library's factory and driven the way a host drives
// it: init, the extensions it offers, activate and start processing, blocks of 32-bit
// audio on one main port each way with parameter events, parameters, its state and presets
// loaded by location and key. The host offers the params and preset-load extensions and
// records what the plug-in tells it through them.
#pragma once

#include "clap/Events.h"
#include "clap/Library.h"
#include "formats/clap/ClapAbi.h"
#include "formats/clap/PresetAbi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace claphost {

class Instance {
public:
    // Creates the plug-in with `id` (the factory's first one when empty) and calls its
    // init. Check problem() before driving it. The library must outlive the instance. The
    // host does not offer the extensions named in `withheld` (by their ids).
    explicit Instance(const Library& library, const std::string& id = "",
                      std::vector<std::string> withheld = {});
    // Stops and deactivates a running instance, then destroys it.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Why the plug-in can't be driven, as one line; empty when it can.
    const std::string& problem() const { return problem_; }
    const clap_plugin_t* plugin() const { return plugin_; }
    const clap_plugin_descriptor_t* descriptor() const { return plugin_->desc; }
    // The extension record with that id, or null.
    const void* extension(const char* id) const { return plugin_->get_extension(plugin_, id); }

    // Lifecycle.
    bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset() { plugin_->reset(plugin_); }
    bool active() const { return active_; }

    // Audio: channel counts of the main (first) ports (0 without the audio-ports extension).
    uint32_t inputChannels() const;
    uint32_t outputChannels() const;
    // One block; `inputs` and `outputs` hold a pointer per channel of the main ports. Ports
    // after the first (a side chain) get silence in and a scratch buffer out, sized at
    // activate. Events in `in` go with the block; what the plug-in sends lands in `out`.
    clap_process_status process(float** inputs, float** outputs, uint32_t frames,
                                const InputEvents& in, OutputEvents& out);
    int64_t steadyTime() const { return steadyTime_; }

    // Parameters (through the params extension; nothing without it).
    uint32_t parameterCount() const;
    std::optional<clap_param_info_t> parameterInfo(uint32_t index) const;
    std::optional<double> value(clap_id id) const;
    std::optional<std::string> valueText(clap_id id, double value) const;
    std::optional<double> textValue(clap_id id, const std::string& text) const;
    void flush(const InputEvents& in, OutputEvents& out);

    uint32_t latency() const;
    uint32_t tail() const;

    // State (through the state extension): the bytes written, or nothing when save failed.
    std::optional<std::vector<uint8_t>> saveState() const;
    // Hands the bytes over in pieces of at most `piece` bytes per read.
    bool loadState(const std::vector<uint8_t>& bytes, size_t piece = 4096) const;

    // Presets (through the preset-load extension, asked for by its id, then its older one):
    // from_location's answer, false without the extension. A null location is passed as null.
    bool loadPreset(uint32_t kind, const char* location, const char* key) const;

    // How often the plug-in asked the host to rescan parameters, and the last flags.
    int rescans = 0;
    clap_param_rescan_flags rescanFlags = 0;

    // What the plug-in told the host's preset-load extension, in order: loaded or on_error.
    struct PresetReport {
        bool loaded = false; // false: on_error
        uint32_t kind = 0;
        std::optional<std::string> location; // none: null
        std::optional<std::string> key;      // none: null
        int32_t osError = 0;
        std::string message;
    };
    std::vector<PresetReport> presetReports;
    // Every extension id the plug-in asked the host for.
    std::vector<std::string> askedExtensions;

private:
    // The buffers of one side of the block: the main port's given channels, the others
    // from spare storage.
    void prepareSpare(uint32_t maxFrames);
    uint32_t portCount(bool input) const;
    uint32_t portChannels(bool input, uint32_t index) const;

    static const void* hostExtension(const clap_host_t* host, const char* id);
    static void hostRequest(const clap_host_t* host);
    static void hostRescan(const clap_host_t* host, clap_param_rescan_flags flags);
    static void hostClear(const clap_host_t* host, clap_id id, clap_param_clear_flags flags);
    static void hostPresetError(const clap_host_t* host, uint32_t kind, const char* location,
                                const char* key, int32_t osError, const char* message);
    static void hostPresetLoaded(const clap_host_t* host, uint32_t kind, const char* location,
                                 const char* key);

    clap_host_t host_{};
    clap_host_params_t hostParams_{};
    clap_host_preset_load_t hostPresetLoad_{};
    std::vector<std::string> withheld_;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_audio_ports_t* ports_ = nullptr;
    bool initialised_ = false;
    bool active_ = false;
    bool processing_ = false;
    int64_t steadyTime_ = 0;
    std::vector<std::vector<float>> spare_; // one zeroed channel per extra port channel
    std::vector<float*> sparePointers_[2];  // [0] inputs, [1] outputs, per extra channel
    std::vector<clap_audio_buffer_t> buffers_[2];
    uint32_t mainChannels_[2] = {0, 0}; // the main ports' channels, read at activate
    std::string problem_;
};

} // namespace claphost
