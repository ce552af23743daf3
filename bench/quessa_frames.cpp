// Measurement driver: plays a number of frames of the speech-like material (or digital
// silence) through Quessa, either the whole plug-in loaded from its library through
// VSTPluginMain and processReplacing, or the DSP core alone. Made to run under
// `valgrind --tool=callgrind` or an instruction-counting emulator twice, with N frames and with
// 0 frames: everything but the processing of the N frames (loading, the material, instances,
// the silence pre-roll) is the same in both runs, so the difference divided by N is the cost
// of one frame (one sample of each channel the plug-in has: a stereo frame for Quessa, one
// sample for Quessa Mono, which plays the material's left channel). With --memory it reports
// the resident memory once the instances have processed.
//
// --set NAME=VALUE sets a parameter of the plug-in from its text (effString2Parameter, the
// plain value as a number: "Frequency=7000", "Threshold=-30"); the core takes Frequency and
// Threshold the same way, and --baseline runs its baseline path (SSE2 on x86-64, VFP on armhf)
// where the processor would take the AVX or NEON copy; --core --mono plays the left channel alone
// through DeessCore::processMono (what the mono edition runs; still counted per frame).
// --ladspa PATH plays a LADSPA de-esser
// instead (the first plug-in of the library, one mono instance per channel; --set then sets its
// control ports by the start of their names), so a peer is counted exactly like Quessa, also under
// qemu on ARM.
//
// --lv2 BUNDLE plays the LV2 edition (the bundle's quessa.so through the project's LV2 host, every
// port connected in the layout the host derives from the description, the control inputs at the
// parameters' defaults, --set in plain units) and --clap PATH the CLAP edition (through the
// project's CLAP host, --set as parameter values before processing starts), --vst3 PATH the
// VST 3 edition's library (through the project's VST 3 host, --set as normalised values before
// switching on), so every edition is counted the same way.
//
// Quessa Mono in each edition: --plugin its VST 2.x library (quessa-mono-<arch>.so; a library
// with one input and one output plays the left channel), --lv2-uri urn:orvenna:quessa-mono (or
// --lv2-index 1, the bundle's second plug-in), --vst3-class 1 (the factory's second class),
// --clap-id com.orvenna.quessa-mono. Without these each edition plays its first plug-in, Quessa.
//
//   quessa_frames [--plugin PATH | --core [--baseline] [--mono] | --ladspa PATH |
//                  --lv2 BUNDLE [--lv2-uri URI | --lv2-index I] |
//                  --clap PATH [--clap-id ID] | --vst3 PATH [--vst3-class I]]
//                 [--set NAME=VALUE]... [--frames N]
//                 [--silence] [--rate HZ] [--block N] [--instances K] [--memory]
#include "BenchMaterial.h"
#include "VstHost.h"
#include "clap/Instance.h"
#include "clap/Library.h"
#include "deesser/Quessa.h"
#include "dsp/DeessCore.h"
#include "lv2/Instance.h"
#include "lv2/Library.h"
#include "vst3/Instance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace {

using quessa::bench::StereoMaterial;

struct Options {
    std::string plugin = QUESSA_BENCH_PLUGIN;
    std::string ladspa; // a LADSPA library instead of Quessa
    std::string lv2;    // the LV2 edition's bundle
    std::string clap;   // the CLAP edition's library
    std::string vst3;   // the VST 3 edition's library
    std::string lv2Uri; // --lv2: the plug-in of the bundle with this URI
    int lv2Index = -1;  // --lv2: the plug-in with this index (0 where neither is given)
    int vst3Class = 0;  // --vst3: the factory's class with this index
    std::string clapId; // --clap: the plug-in with this id (the factory's first when empty)
    std::vector<std::pair<std::string, std::string>> settings; // --set NAME=VALUE
    bool core = false;
    bool baseline = false; // --core: the baseline path (SSE2, VFP) even where AVX or NEON is
    bool mono = false;     // --core: the left channel alone, through processMono
    bool silence = false;
    bool memory = false;
    long frames = -1; // -1: the whole material once
    double rate = 48000.0;
    int block = 128;
    int instances = 1;
};

// Material length: two seconds hold every kind of sound several times.
constexpr double kMaterialSeconds = 2.0;
// Silence played before the measured frames in --silence mode: longer than the longest
// hangover at the default release, so the plug-in is asleep when the measurement starts.
constexpr double kSilencePrerollSeconds = 3.0;

[[noreturn]] void usage(const char* message) {
    std::fprintf(
        stderr,
        "quessa_frames: %s\nusage: quessa_frames [--plugin PATH | --core [--baseline] [--mono] | "
        "--ladspa PATH | --lv2 BUNDLE [--lv2-uri URI | --lv2-index I] | --clap PATH [--clap-id ID] "
        "| --vst3 PATH [--vst3-class I]] "
        "[--set NAME=VALUE]... [--frames N] [--silence] [--rate HZ] [--block N] "
        "[--instances K] [--memory]\n",
        message);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage(("missing value after " + arg).c_str());
            }
            return argv[++i];
        };
        if (arg == "--plugin") {
            o.plugin = value();
        } else if (arg == "--ladspa") {
            o.ladspa = value();
        } else if (arg == "--lv2") {
            o.lv2 = value();
        } else if (arg == "--clap") {
            o.clap = value();
        } else if (arg == "--vst3") {
            o.vst3 = value();
        } else if (arg == "--lv2-uri") {
            o.lv2Uri = value();
        } else if (arg == "--lv2-index") {
            o.lv2Index = std::atoi(value());
        } else if (arg == "--vst3-class") {
            o.vst3Class = std::atoi(value());
        } else if (arg == "--clap-id") {
            o.clapId = value();
        } else if (arg == "--set") {
            const std::string setting = value();
            const size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0) {
                usage("--set takes NAME=VALUE");
            }
            o.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (arg == "--core") {
            o.core = true;
        } else if (arg == "--mono") {
            o.mono = true;
        } else if (arg == "--baseline") {
            o.baseline = true;
        } else if (arg == "--silence") {
            o.silence = true;
        } else if (arg == "--memory") {
            o.memory = true;
        } else if (arg == "--frames") {
            o.frames = std::atol(value());
        } else if (arg == "--rate") {
            o.rate = std::atof(value());
        } else if (arg == "--block") {
            o.block = std::atoi(value());
        } else if (arg == "--instances") {
            o.instances = std::atoi(value());
        } else {
            usage(("unknown option " + arg).c_str());
        }
    }
    if (o.block < 1 || o.instances < 1 || o.rate < 1000.0) {
        usage("block, instances and rate must be positive");
    }
    if (!o.lv2Uri.empty() && o.lv2Index >= 0) {
        usage("--lv2-uri and --lv2-index choose the same plug-in: give one");
    }
    return o;
}

// Resident memory of this process in KiB (VmRSS), or -1.
long residentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// Something that processes one block: a plug-in instance or a bare core. It is handed two
// channels each way; a track of one channel reads in[0] and writes out[0].
class Track {
public:
    virtual ~Track() = default;
    virtual void process(float** in, float** out, int32_t frames) = 0;
    // The channels it processes each way: 2, or 1 (Quessa Mono, the core's mono path).
    virtual int channels() const = 0;
};

// Exits unless a plug-in has as many outputs as inputs, one or two: Quessa or Quessa Mono.
int checkedChannels(const std::string& what, int32_t inputs, int32_t outputs) {
    if (inputs != outputs || inputs < 1 || inputs > 2) {
        std::fprintf(stderr,
                     "quessa_frames: %s has %d inputs and %d outputs, not a stereo or mono "
                     "effect\n",
                     what.c_str(), static_cast<int>(inputs), static_cast<int>(outputs));
        std::exit(1);
    }
    return static_cast<int>(inputs);
}

// The description of the plug-in with `channels` channels: Quessa's (2) or Quessa Mono's (1).
// Both have the same parameters.
const qvx::PluginDescription& descriptionFor(int channels) {
    return channels == 1 ? quessa::quessaMonoDescription() : quessa::quessaDescription();
}

class PluginTrack : public Track {
public:
    PluginTrack(const quessa::bench::VstLibrary& library, const Options& o) : effect_(library) {
        if (!effect_.valid()) {
            std::fprintf(stderr, "quessa_frames: %s returned no effect\n", o.plugin.c_str());
            std::exit(1);
        }
        channels_ = checkedChannels(o.plugin, effect_.inputs(), effect_.outputs());
        effect_.start(o.rate, o.block);
        for (const auto& [name, text] : o.settings) {
            const int32_t index = effect_.findParameter(name);
            std::string value = text;
            if (index < 0 ||
                effect_.dispatch(vst2::effString2Parameter, index, 0, value.data()) != 1) {
                std::fprintf(stderr, "quessa_frames: cannot set %s to %s\n", name.c_str(),
                             text.c_str());
                std::exit(2);
            }
        }
    }
    // processReplacing reads as many of the pointers as the effect has channels.
    void process(float** in, float** out, int32_t frames) override {
        effect_.process(in, out, frames);
    }
    int channels() const override { return channels_; }

private:
    quessa::bench::VstEffect effect_;
    int channels_ = 2;
};

// The core as the plug-in drives it: parameters handed over once per call.
class CoreTrack : public Track {
public:
    explicit CoreTrack(const Options& o) : mono_(o.mono) {
        for (const auto& [name, text] : o.settings) {
            if (name == "Frequency") {
                params_.frequency = std::strtof(text.c_str(), nullptr);
            } else if (name == "Threshold") {
                params_.threshold = std::strtof(text.c_str(), nullptr);
            } else {
                usage(("the core takes only Frequency and Threshold, not " + name).c_str());
            }
        }
        core_.prepare(o.rate, true);
        core_.allowExtendedInstructions(!o.baseline);
        core_.applyParams(params_);
        core_.reset();
    }
    void process(float** in, float** out, int32_t frames) override {
        core_.applyParams(params_);
        if (mono_) {
            core_.processMono(in[0], out[0], frames);
        } else {
            core_.process(in[0], in[1], out[0], out[1], frames);
        }
    }
    int channels() const override { return mono_ ? 1 : 2; }

private:
    bool mono_;
    quessa::DeessParams params_;
    quessa::DeessCore core_;
};

// The part of the LADSPA interface (ladspa.h, version 1.1) the driver uses: a plug-in library
// exports ladspa_descriptor(index); ports are audio or control, input or output.
namespace ladspa {
using Data = float;
using Handle = void*;
using PortDescriptor = int;
constexpr PortDescriptor kInput = 0x1;
constexpr PortDescriptor kControl = 0x4;
constexpr PortDescriptor kAudio = 0x8;
struct PortRangeHint {
    int hintDescriptor;
    Data lowerBound;
    Data upperBound;
};
struct Descriptor {
    unsigned long uniqueId;
    const char* label;
    int properties;
    const char* name;
    const char* maker;
    const char* copyright;
    unsigned long portCount;
    const PortDescriptor* portDescriptors;
    const char* const* portNames;
    const PortRangeHint* portRangeHints;
    void* implementationData;
    Handle (*instantiate)(const Descriptor*, unsigned long sampleRate);
    void (*connectPort)(Handle, unsigned long port, Data* location);
    void (*activate)(Handle);
    void (*run)(Handle, unsigned long sampleCount);
    void (*runAdding)(Handle, unsigned long sampleCount);
    void (*setRunAddingGain)(Handle, Data gain);
    void (*deactivate)(Handle);
    void (*cleanup)(Handle);
};
using DescriptorFunction = const Descriptor* (*)(unsigned long index);
} // namespace ladspa

// A mono LADSPA plug-in, one instance per channel. Control inputs start at 0 (for TAP DeEsser:
// Sidechain Filter 0, Monitor 0) unless --set names them by the start of their port name.
class LadspaTrack : public Track {
public:
    LadspaTrack(void* library, const Options& o) {
        auto descriptorOf =
            reinterpret_cast<ladspa::DescriptorFunction>(dlsym(library, "ladspa_descriptor"));
        descriptor_ = descriptorOf != nullptr ? descriptorOf(0) : nullptr;
        if (descriptor_ == nullptr) {
            std::fprintf(stderr, "quessa_frames: %s has no LADSPA plug-in\n", o.ladspa.c_str());
            std::exit(1);
        }
        controls_.assign(descriptor_->portCount, 0.0f);
        for (auto& instance : instances_) {
            instance = descriptor_->instantiate(descriptor_, static_cast<unsigned long>(o.rate));
            if (instance == nullptr) {
                std::fprintf(stderr, "quessa_frames: instantiation failed\n");
                std::exit(1);
            }
        }
        for (unsigned long p = 0; p < descriptor_->portCount; ++p) {
            const ladspa::PortDescriptor kind = descriptor_->portDescriptors[p];
            const std::string name = descriptor_->portNames[p];
            if ((kind & ladspa::kAudio) != 0) {
                ((kind & ladspa::kInput) != 0 ? audioIn_ : audioOut_) = p;
                continue;
            }
            for (const auto& [prefix, text] : o.settings) {
                if ((kind & ladspa::kInput) != 0 && name.rfind(prefix, 0) == 0) {
                    controls_[p] = std::strtof(text.c_str(), nullptr);
                }
            }
            for (auto instance : instances_) {
                descriptor_->connectPort(instance, p, &controls_[p]);
            }
        }
        for (auto instance : instances_) {
            if (descriptor_->activate != nullptr) {
                descriptor_->activate(instance);
            }
        }
    }
    ~LadspaTrack() override {
        for (auto instance : instances_) {
            descriptor_->cleanup(instance);
        }
    }
    void process(float** in, float** out, int32_t frames) override {
        for (int c = 0; c < 2; ++c) {
            descriptor_->connectPort(instances_[c], audioIn_, in[c]);
            descriptor_->connectPort(instances_[c], audioOut_, out[c]);
            descriptor_->run(instances_[c], static_cast<unsigned long>(frames));
        }
    }
    int channels() const override { return 2; }

private:
    const ladspa::Descriptor* descriptor_ = nullptr;
    ladspa::Handle instances_[2] = {nullptr, nullptr};
    std::vector<float> controls_;
    unsigned long audioIn_ = 0;
    unsigned long audioOut_ = 0;
};

// The parameter of `d` called `name` (its name or its id), or -1.
int32_t quessaParameter(const qvx::PluginDescription& d, const std::string& name) {
    for (int32_t i = 0; i < d.numParameters; ++i) {
        if (name == d.parameters[i].name || name == d.parameters[i].id) {
            return i;
        }
    }
    return -1;
}

[[noreturn]] void cannotSet(const std::string& name, const std::string& text) {
    std::fprintf(stderr, "quessa_frames: cannot set %s to %s\n", name.c_str(), text.c_str());
    std::exit(2);
}

// A --set NAME=VALUE for the editions that take plain values: the parameter's index and the
// value its text gives in the description's own reading; exits where NAME is no settable
// parameter or VALUE no value of it.
struct PlainSetting {
    int32_t index;
    float plain;
};

PlainSetting plainSetting(const qvx::PluginDescription& d, const std::string& name,
                          const std::string& text) {
    const int32_t index = quessaParameter(d, name);
    float plain = 0.0f;
    if (index < 0 || d.parameters[index].role == qvx::ParamRole::Meter ||
        !d.parameters[index].fromText(text.c_str(), plain)) {
        cannotSet(name, text);
    }
    return {index, plain};
}

// The plug-in of the LV2 bundle that --lv2-uri or --lv2-index chooses (the first where neither
// does); exits where the library has no such plug-in.
const LV2_Descriptor* chosenLv2(const lv2host::Library& library, const Options& o) {
    const LV2_Descriptor* descriptor =
        !o.lv2Uri.empty()
            ? library.find(o.lv2Uri.c_str())
            : library.descriptor(static_cast<uint32_t>(o.lv2Index < 0 ? 0 : o.lv2Index));
    if (descriptor == nullptr) {
        std::fprintf(stderr, "quessa_frames: %s has no plug-in %s\n", o.lv2.c_str(),
                     !o.lv2Uri.empty() ? o.lv2Uri.c_str() : std::to_string(o.lv2Index).c_str());
        std::exit(1);
    }
    return descriptor;
}

// The description whose LV2 URI the descriptor has: Quessa's or Quessa Mono's; exits for any
// other plug-in.
const qvx::PluginDescription& lv2Description(const LV2_Descriptor* descriptor) {
    for (int channels = 2; channels >= 1; --channels) {
        const qvx::PluginDescription& d = descriptionFor(channels);
        if (std::strcmp(descriptor->URI, d.lv2.uri) == 0) {
            return d;
        }
    }
    std::fprintf(stderr, "quessa_frames: %s is neither Quessa nor Quessa Mono\n", descriptor->URI);
    std::exit(1);
}

// The LV2 edition as an LV2 host runs it: the bundle's library, one instance of the chosen
// plug-in, a cell for every control and meter port and the latency port in the layout the host
// derives from the plug-in's description; the control inputs start at the parameters' defaults
// (the default program), --set values in their place.
class Lv2Track : public Track {
public:
    Lv2Track(const lv2host::Library& library, const Options& o)
        : description_(lv2Description(chosenLv2(library, o))),
          instance_(chosenLv2(library, o), lv2host::layoutOf(description_), o.lv2) {
        if (!instance_.instantiate(o.rate)) {
            std::fprintf(stderr, "quessa_frames: %s\n", instance_.error().c_str());
            std::exit(1);
        }
        const qvx::PluginDescription& d = description_;
        for (int32_t i = 0; i < d.numParameters; ++i) {
            const int32_t input = lv2host::controlInputOf(d, i);
            if (input >= 0) {
                instance_.control(static_cast<uint32_t>(input)) = d.parameters[i].defaultValue;
            }
        }
        for (const auto& [name, text] : o.settings) {
            const PlainSetting setting = plainSetting(d, name, text);
            instance_.control(static_cast<uint32_t>(lv2host::controlInputOf(d, setting.index))) =
                setting.plain;
        }
        instance_.connectControls();
        instance_.activate();
    }
    void process(float** in, float** out, int32_t frames) override {
        instance_.run(in, out, static_cast<uint32_t>(frames));
    }
    int channels() const override { return description_.numInputs; }

private:
    const qvx::PluginDescription& description_; // before the instance, which is made from it
    lv2host::Instance instance_;
};

// The CLAP edition as a CLAP host runs it: the plug-in --clap-id names (the factory's first
// without it), --set values handed over by a flush before it is activated (so it starts from
// them, as the other editions do, instead of gliding to them), then blocks with no input events
// (what the plug-in sends back, its meters, lands in the output list, which is cleared each
// block).
class ClapTrack : public Track {
public:
    ClapTrack(const claphost::Library& library, const Options& o) : instance_(library, o.clapId) {
        if (!instance_.problem().empty()) {
            std::fprintf(stderr, "quessa_frames: %s\n", instance_.problem().c_str());
            std::exit(1);
        }
        channels_ = checkedChannels(o.clap, static_cast<int32_t>(instance_.inputChannels()),
                                    static_cast<int32_t>(instance_.outputChannels()));
        for (const auto& [name, text] : o.settings) {
            const int32_t index = quessaParameter(descriptionFor(channels_), name);
            const std::optional<double> value =
                index >= 0 ? instance_.textValue(static_cast<clap_id>(index), text) : std::nullopt;
            if (!value || !in_.addValue(static_cast<clap_id>(index), *value)) {
                cannotSet(name, text);
            }
        }
        instance_.flush(in_, out_);
        in_.clear();
        if (!instance_.activate(o.rate, 1, static_cast<uint32_t>(o.block))) {
            std::fprintf(stderr, "quessa_frames: CLAP activation failed\n");
            std::exit(1);
        }
        if (!instance_.startProcessing()) {
            std::fprintf(stderr, "quessa_frames: CLAP start_processing failed\n");
            std::exit(1);
        }
    }
    void process(float** in, float** out, int32_t frames) override {
        out_.clear();
        instance_.process(in, out, static_cast<uint32_t>(frames), in_, out_);
    }
    int channels() const override { return channels_; }

private:
    claphost::Instance instance_;
    int channels_ = 2;
    claphost::InputEvents in_;
    claphost::OutputEvents out_;
};

// The VST 3 edition as a VST 3 host runs it: the factory's class --vst3-class names (the first
// without it), set up for the rate and block, --set values as normalised values through the
// controller (the edition's one object) before switching on, then blocks with no input changes
// (the meters' output changes are collected and dropped).
class Vst3Track : public Track {
public:
    explicit Vst3Track(const Options& o) : instance_(o.vst3, o.vst3Class) {
        if (!instance_.ok()) {
            std::fprintf(stderr, "quessa_frames: %s\n", instance_.error.c_str());
            std::exit(1);
        }
        channels_ = checkedChannels(o.vst3, instance_.channels, instance_.channels);
        if (instance_.setup(o.rate, o.block) != V3_OK) {
            std::fprintf(stderr, "quessa_frames: VST 3 setup failed\n");
            std::exit(1);
        }
        for (const auto& [name, text] : o.settings) {
            const auto [index, plain] = plainSetting(descriptionFor(channels_), name, text);
            const auto id = static_cast<v3_param_id>(index);
            v3_edit_controller** controller = instance_.controller;
            v3_cpp_obj(controller)
                ->set_parameter_normalised(
                    controller, id,
                    v3_cpp_obj(controller)->plain_parameter_to_normalised(controller, id, plain));
        }
        instance_.switchOn();
    }
    void process(float** in, float** out, int32_t frames) override {
        instance_.process(in, out, frames);
    }
    int channels() const override { return channels_; }

private:
    vst3host::Instance instance_;
    int channels_ = 2;
};

// Plays `frames` frames to every track in turn, block by block, cycling through the source.
void play(std::vector<std::unique_ptr<Track>>& tracks, const StereoMaterial& source, long frames,
          int block, std::vector<float>& outL, std::vector<float>& outR) {
    long position = 0;
    long done = 0;
    while (done < frames) {
        long n = block;
        n = n < frames - done ? n : frames - done;
        n = n < source.frames() - position ? n : source.frames() - position;
        float* in[2] = {const_cast<float*>(source.left.data() + position),
                        const_cast<float*>(source.right.data() + position)};
        float* out[2] = {outL.data(), outR.data()};
        for (auto& track : tracks) {
            track->process(in, out, static_cast<int32_t>(n));
        }
        done += n;
        position += n;
        if (position == source.frames()) {
            position = 0;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);

    StereoMaterial source;
    if (o.silence) {
        const auto length = static_cast<size_t>(o.rate * kMaterialSeconds);
        source.left.assign(length, 0.0f);
        source.right.assign(length, 0.0f);
    } else {
        source = quessa::bench::makeSpeechMaterial(o.rate, kMaterialSeconds);
    }
    const long frames = o.frames >= 0 ? o.frames : source.frames();
    const long baseKib = residentKib(); // the program and its material, before the plug-in

    void* ladspaLibrary = nullptr;
    std::unique_ptr<lv2host::Library> lv2Library;
    std::unique_ptr<claphost::Library> clapLibrary;
    std::unique_ptr<quessa::bench::VstLibrary> library;
    const bool vst3 = !o.vst3.empty();
    if (vst3) {
        // Each instance loads the library through the VST 3 host.
    } else if (!o.lv2.empty()) {
        lv2Library = std::make_unique<lv2host::Library>(o.lv2 + "/quessa.so");
        if (!lv2Library->error().empty()) {
            std::fprintf(stderr, "quessa_frames: %s\n", lv2Library->error().c_str());
            return 1;
        }
    } else if (!o.clap.empty()) {
        clapLibrary = std::make_unique<claphost::Library>(o.clap);
        if (!clapLibrary->error().empty()) {
            std::fprintf(stderr, "quessa_frames: %s\n", clapLibrary->error().c_str());
            return 1;
        }
    } else if (!o.ladspa.empty()) {
        ladspaLibrary = dlopen(o.ladspa.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (ladspaLibrary == nullptr) {
            std::fprintf(stderr, "quessa_frames: %s\n", dlerror());
            return 1;
        }
    } else if (!o.core) {
        library = std::make_unique<quessa::bench::VstLibrary>(o.plugin);
        if (!library->error().empty()) {
            std::fprintf(stderr, "quessa_frames: %s\n", library->error().c_str());
            return 1;
        }
    }
    std::vector<std::unique_ptr<Track>> tracks;
    for (int i = 0; i < o.instances; ++i) {
        if (vst3) {
            tracks.push_back(std::make_unique<Vst3Track>(o));
        } else if (lv2Library != nullptr) {
            tracks.push_back(std::make_unique<Lv2Track>(*lv2Library, o));
        } else if (clapLibrary != nullptr) {
            tracks.push_back(std::make_unique<ClapTrack>(*clapLibrary, o));
        } else if (ladspaLibrary != nullptr) {
            tracks.push_back(std::make_unique<LadspaTrack>(ladspaLibrary, o));
        } else if (o.core) {
            tracks.push_back(std::make_unique<CoreTrack>(o));
        } else {
            tracks.push_back(std::make_unique<PluginTrack>(*library, o));
        }
    }
    std::vector<float> outL(static_cast<size_t>(o.block));
    std::vector<float> outR(static_cast<size_t>(o.block));
    if (o.silence) {
        play(tracks, source, static_cast<long>(kSilencePrerollSeconds * o.rate), o.block, outL,
             outR);
    }

    play(tracks, source, frames, o.block, outL, outR);

    const bool monoPlugin = !o.core && tracks.front()->channels() == 1;
    std::printf("frames %ld, instances %d, block %d, rate %.0f, %s%s, %s\n", frames, o.instances,
                o.block, o.rate,
                vst3                       ? "VST 3 edition"
                : lv2Library != nullptr    ? "LV2 edition"
                : clapLibrary != nullptr   ? "CLAP edition"
                : ladspaLibrary != nullptr ? "LADSPA"
                : o.core                   ? (o.mono ? "core, mono" : "core")
                                           : "VST 2.x edition",
                monoPlugin ? " of Quessa Mono" : "", o.silence ? "silence" : "speech");
    if (o.memory) {
        std::printf("sizeof(quessa::Quessa) %zu bytes, sizeof(quessa::DeessCore) %zu bytes, "
                    "effect record %zu bytes\n",
                    sizeof(quessa::Quessa), sizeof(quessa::DeessCore), sizeof(vst2::AEffect));
        std::printf("VmRSS %ld KiB before loading, %ld KiB with %d instances processed\n", baseKib,
                    residentKib(), o.instances);
    }
    return 0;
}
