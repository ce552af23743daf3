// Side-by-side comparison of Quessa with other de-essers installed as Debian packages: Calf
// Deesser (LV2, through lilv), TAP DeEsser (LADSPA, two mono instances for stereo),
// ZamDynamicEQ (VST 2.x, two mono instances) and Quessa (VST 2.x). All play the same
// speech-like material at 48 kHz in blocks of 128 frames, with settings comparable to
// Quessa's default program (threshold -24 dB, the band around 5 kHz), printed at the start.
//
// Timing: in each repetition every processor plays the whole material once, one after the
// other (the starting processor rotates), and its best repetition counts; so all run side by
// side on the same machine state. The time is the thread's CPU time. Quessa asleep on digital
// silence is timed the same way.
//
//   peer_compare [--repetitions R] [--instructions NAME=PER_FRAME]...
//       times every processor; the instruction counts (measured by the caller under callgrind)
//       join the table, and the targets are checked.
//   peer_compare --only NAME --frames N
//       builds only that processor and plays N frames, for callgrind (run with N and with 0).
// Names: quessa, quessa-asleep, calf, tap, zam.
#include "BenchMaterial.h"
#include "VstHost.h"

#include <ladspa.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace {

using quessa::bench::StereoMaterial;

constexpr double kRate = 48000.0;
// Also the size of the output buffers in main(), so play() must never ask for a longer run than
// this.
constexpr int32_t kBlock = 128;
// At 48 kHz this makes 96000 frames, exactly 750 blocks of 128, so a full pass contains no
// shortened block.
constexpr double kMaterialSeconds = 2.0;
// Silence before Quessa's asleep measurement: past its hangover at the default release.
constexpr double kSilencePrerollSeconds = 3.0;

// Targets for Quessa on x86-64.
constexpr double kTargetTimeVsCalf = 0.5;      // at most this share of Calf Deesser's time
constexpr double kTargetTimeVsTap = 0.7;       // at most this share of TAP DeEsser's time
constexpr double kTargetInstructions = 300.0;  // per stereo frame, with sound
constexpr double kTargetAsleepNanoseconds = 1; // per stereo frame, asleep on silence

// One stereo processor; inputs are never written.
class Processor {
public:
    // Entry owns its processor through a pointer to this base, so the derived destructors, which
    // release plug-ins and libraries, are reached only because this one is virtual.
    virtual ~Processor() = default;
    virtual void process(float** in, float** out, int32_t frames) = 0;
    // Constructors report failure here and return early instead of throwing. A processor with an
    // error may be half built, so process() must not be called on it; main() discards it first.
    std::string error;    // empty when it loaded and is ready
    std::string settings; // as the plug-in displays or receives them
};

// ---- VST 2.x ------------------------------------------------------------------------------

// Quessa with its default program.
class QuessaProcessor : public Processor {
public:
    explicit QuessaProcessor(const std::string& path) : library_(path) {
        if (!library_.error().empty()) {
            error = library_.error();
            return;
        }
        effect_ = std::make_unique<quessa::bench::VstEffect>(library_);
        // start() and display() work on the effect record, so an entry point that returned nothing
        // usable has to be caught before them.
        if (!effect_->valid()) {
            error = "no effect";
            return;
        }
        effect_->start(kRate, kBlock, 0);
        // The parameters are read by position, not by name: if the plug-in's parameter order
        // changes, these indices must change with it, or the printed labels will describe other
        // values.
        settings = "program Default (threshold " + effect_->display(2) + ", frequency " +
                   effect_->display(1) + ", range " + effect_->display(3) + ", shape " +
                   effect_->display(4) + ", release " + effect_->display(6) + ")";
    }
    void process(float** in, float** out, int32_t frames) override {
        effect_->process(in, out, frames);
    }

private:
    // Declared before effect_ so that it is destroyed after it: closing the instance runs code
    // inside the library, which must still be loaded then.
    quessa::bench::VstLibrary library_;
    std::unique_ptr<quessa::bench::VstEffect> effect_;
};

// ZamDynamicEQ: a mono effect with a side-chain input, one instance per channel; each
// instance gets its channel on the main and the side-chain input (the side chain is off, so
// it detects from the main input).
class ZamProcessor : public Processor {
public:
    ZamProcessor() : library_("/usr/lib/vst/ZamDynamicEQ-vst.so") {
        if (!library_.error().empty()) {
            error = library_.error();
            return;
        }
        for (auto& effect : effects_) {
            effect = std::make_unique<quessa::bench::VstEffect>(library_);
            // process() hands over an output array with a single pointer, so a plug-in with more
            // outputs would read past its end. The input array has two pointers, for the main and
            // the side-chain input.
            if (!effect->valid() || effect->inputs() < 1 || effect->outputs() != 1) {
                error = "not the expected mono effect";
                return;
            }
            effect->start(kRate, kBlock, 0);
            // Both instances receive the same calls, so the text kept from the second one
            // describes the pair.
            settings = set(*effect);
        }
    }
    void process(float** in, float** out, int32_t frames) override {
        for (int c = 0; c < 2; ++c) {
            float* ins[2] = {in[c], in[c]};
            float* outs[1] = {out[c]};
            effects_[c]->process(ins, outs, frames);
        }
    }

private:
    // Applies the comparable settings to one instance and builds the text to print from what the
    // plug-in displays afterwards, so the report shows the values reached, not the ones asked for.
    static std::string set(quessa::bench::VstEffect& e) {
        std::string s;
        // setPlain() returns an empty text for a parameter it cannot find or read, which leaves
        // the name and unit in the report with no number between them.
        auto plain = [&](const char* name, double value, const char* unit) {
            s += std::string(s.empty() ? "" : ", ") + name + " " + e.setPlain(name, value) + unit;
        };
        // A switch the plug-in does not have is skipped and left out of the text. The separator is
        // written unconditionally, so at least one plain() call has to come first.
        auto toggle = [&](const char* name, bool on) {
            const int32_t index = e.findParameter(name);
            if (index >= 0) {
                e.setNormalized(index, on ? 1.0f : 0.0f);
                s += std::string(", ") + name + " " + e.display(index);
            }
        };
        plain("Threshold", -24.0, " dB");
        plain("Ratio", 3.0, "");
        plain("Knee", 6.0, " dB");
        plain("Attack", 0.5, " ms");
        plain("Release", 55.0, " ms");
        plain("Max Boost/Cut", 10.0, " dB");
        // Detection and cut are both placed at 5 kHz, the same frequency the other peers are
        // given.
        plain("Detect Frequency", 5000.0, " Hz");
        plain("Target Frequency", 5000.0, " Hz");
        toggle("High Shelf", true);
        toggle("Peak", false);
        toggle("Low Shelf", false);
        toggle("Sidechain", false);
        toggle("Boost / Cut", false);
        return s;
    }

    // The library has to outlive both instances, which the declaration order ensures: members are
    // destroyed in reverse.
    quessa::bench::VstLibrary library_;
    std::unique_ptr<quessa::bench::VstEffect> effects_[2];
};

// ---- LADSPA -------------------------------------------------------------------------------

// TAP DeEsser: mono, one instance per channel.
class TapProcessor : public Processor {
public:
    TapProcessor() {
        // The handle stays open for the life of the object because the descriptor, and every
        // function called through it, lives inside the library.
        handle_ = dlopen("/usr/lib/ladspa/tap_deesser.so", RTLD_NOW | RTLD_LOCAL);
        auto descriptorOf =
            handle_ != nullptr
                ? reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(handle_, "ladspa_descriptor"))
                : nullptr;
        // Index 0 asks for the first plug-in in the library. A null descriptor_ stands for a
        // missing file, a missing symbol and an empty library alike, so the one test below covers
        // all three.
        descriptor_ = descriptorOf != nullptr ? descriptorOf(0) : nullptr;
        if (descriptor_ == nullptr) {
            error = "tap_deesser.so not found (tap-plugins)";
            return;
        }
        for (int c = 0; c < 2; ++c) {
            instances_[c] =
                descriptor_->instantiate(descriptor_, static_cast<unsigned long>(kRate));
            // If the second instance fails, the first one is still released: the array starts out
            // null and the destructor cleans up whatever is not null.
            if (instances_[c] == nullptr) {
                error = "instantiation failed";
                return;
            }
        }
        // Sized once, before any port is connected. The plug-in keeps the addresses of these
        // elements, so the vector must not grow or be reassigned afterwards.
        controls_.assign(descriptor_->PortCount, 0.0f);
        for (unsigned long p = 0; p < descriptor_->PortCount; ++p) {
            const LADSPA_PortDescriptor kind = descriptor_->PortDescriptors[p];
            const std::string name = descriptor_->PortNames[p];
            // Audio ports are only noted here. Their buffers change from block to block, so
            // process() connects them. With one input and one output per instance, a single index
            // for each direction is enough.
            if (LADSPA_IS_PORT_AUDIO(kind)) {
                (LADSPA_IS_PORT_INPUT(kind) ? audioIn_ : audioOut_) = p;
                continue;
            }
            float value = 0.0f; // Monitor off, Sidechain Filter 0, output ports
            // Matches on the start of the port name, so a name that goes on with a unit or a
            // remark is still recognised.
            if (name.rfind("Threshold", 0) == 0) {
                value = -24.0f;
            } else if (name.rfind("Frequency", 0) == 0) {
                value = 5000.0f;
            }
            controls_[p] = value;
            if (LADSPA_IS_PORT_INPUT(kind)) {
                settings += (settings.empty() ? "" : ", ") + name + " " + format(value);
            }
            // Both mono instances point at the same control values, which keeps the two channels
            // on identical settings.
            for (LADSPA_Handle instance : instances_) {
                descriptor_->connect_port(instance, p, &controls_[p]);
            }
        }
        for (LADSPA_Handle instance : instances_) {
            // LADSPA lets a plug-in leave activate null when it has nothing to do there, so it has
            // to be tested before the call.
            if (descriptor_->activate != nullptr) {
                descriptor_->activate(instance);
            }
        }
    }
    ~TapProcessor() override {
        // Instances go before the library, because cleanup is itself library code. After a failed
        // constructor some or all of these handles are null and are passed over.
        for (LADSPA_Handle instance : instances_) {
            if (instance != nullptr) {
                descriptor_->cleanup(instance);
            }
        }
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    void process(float** in, float** out, int32_t frames) override {
        for (int c = 0; c < 2; ++c) {
            // The input address moves through the material with every block, so the audio ports
            // are reconnected before each run. The controls stay connected from the constructor.
            descriptor_->connect_port(instances_[c], audioIn_, in[c]);
            descriptor_->connect_port(instances_[c], audioOut_, out[c]);
            descriptor_->run(instances_[c], static_cast<unsigned long>(frames));
        }
    }

private:
    static std::string format(float value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }

    void* handle_ = nullptr;
    const LADSPA_Descriptor* descriptor_ = nullptr;
    LADSPA_Handle instances_[2] = {nullptr, nullptr};
    std::vector<float> controls_;
    unsigned long audioIn_ = 0;
    unsigned long audioOut_ = 0;
};

// ---- LV2 ----------------------------------------------------------------------------------

// Calf Deesser: stereo, through lilv with a URID map (its event ports get an empty input
// sequence and an output buffer).
class CalfProcessor : public Processor {
public:
    // Finds the plug-in, offers it a URID map, instantiates it and then connects every port that
    // is not audio. Activation comes last, once the port layout has proved to be stereo.
    CalfProcessor() {
        world_ = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri(world_, nullptr, "/usr/lib/lv2/calf.lv2/");
        // Loads this one bundle instead of searching all installed LV2 plug-ins. The path ends in
        // a slash because lilv expects a bundle URI to name a directory.
        lilv_world_load_bundle(world_, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world_, "http://calf.sourceforge.net/plugins/Deesser");
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
        lilv_node_free(uri);
        if (plugin == nullptr) {
            error = "Calf Deesser not found (calf-plugins)";
            return;
        }
        // The map and its feature are members, not locals, because the plug-in may call the map
        // after instantiation. The handle is the address of this object, so the object must stay
        // where it was created; the owning unique_ptr guarantees that.
        map_.handle = this;
        map_.map = &CalfProcessor::mapUri;
        mapFeature_.URI = LV2_URID__map;
        mapFeature_.data = &map_;
        const LV2_Feature* features[] = {&mapFeature_, nullptr};
        instance_ = lilv_plugin_instantiate(plugin, kRate, features);
        if (instance_ == nullptr) {
            error = "instantiation failed";
            return;
        }

        LilvNode* audioClass = lilv_new_uri(world_, LILV_URI_AUDIO_PORT);
        LilvNode* controlClass = lilv_new_uri(world_, LILV_URI_CONTROL_PORT);
        LilvNode* inputClass = lilv_new_uri(world_, LILV_URI_INPUT_PORT);
        LilvNode* atomClass = lilv_new_uri(world_, LV2_ATOM__AtomPort);
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        // The plug-in is given addresses into this vector below, so it gets its full size here and
        // keeps it.
        controls_.assign(ports, 0.0f);
        std::vector<float> defaults(ports);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        // Threshold -24 dB as a linear level; Split mode cuts only above the split frequency,
        // like Quessa's shelf; Peak detection like Quessa's detector. Others at their defaults.
        const std::map<std::string, float> chosen = {
            {"threshold", std::pow(10.0f, -24.0f / 20.0f)},
            {"ratio", 3.0f},
            {"mode", 1.0f},
            {"detection", 1.0f},
            {"f1_freq", 5000.0f},
            {"f2_freq", 5000.0f},
        };
        // An atom's size excludes its own header. Counting just the sequence body, with no event
        // after it, therefore describes an empty sequence. It can stay the same for every block.
        eventsIn_.atom.size = sizeof(LV2_Atom_Sequence_Body);
        eventsIn_.atom.type = mapUri(this, LV2_ATOM__Sequence);
        for (uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            const bool input = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, audioClass)) {
                (input ? audioIn_ : audioOut_).push_back(p);
            } else if (lilv_port_is_a(plugin, port, controlClass)) {
                // lilv reports NaN for a port that declares no default; 0 takes its place so that
                // NaN never reaches the plug-in as a control value.
                float value = std::isnan(defaults[p]) ? 0.0f : defaults[p];
                const auto found = chosen.find(symbol);
                // The chosen values override the plug-in's defaults by port symbol. The threshold
                // is a linear level: 10 to the power of -24/20 is about 0.063.
                if (found != chosen.end()) {
                    value = found->second;
                }
                controls_[p] = value;
                // Output controls carry values from the plug-in and are not settings, so they stay
                // out of the printed text, as does bypass.
                if (input && symbol != "bypass") {
                    char text[96];
                    std::snprintf(text, sizeof text, "%s%s %g", settings.empty() ? "" : ", ",
                                  symbol.c_str(), static_cast<double>(value));
                    settings += text;
                }
                lilv_instance_connect_port(instance_, p, &controls_[p]);
            } else if (lilv_port_is_a(plugin, port, atomClass)) {
                // Event ports keep these buffers for the life of the instance. An output buffer
                // also has to be prepared before each run, which the flag below tells process() to
                // do.
                lilv_instance_connect_port(instance_, p,
                                           input ? static_cast<void*>(&eventsIn_)
                                                 : static_cast<void*>(eventsOut_));
                if (!input) {
                    eventsOutPort_ = true;
                }
            } else {
                lilv_instance_connect_port(instance_, p, nullptr);
            }
        }
        lilv_node_free(audioClass);
        lilv_node_free(controlClass);
        lilv_node_free(inputClass);
        lilv_node_free(atomClass);
        // process() connects exactly two channels each way, so any other layout is refused before
        // the first run.
        if (audioIn_.size() != 2 || audioOut_.size() != 2) {
            error = "not a stereo plug-in";
            return;
        }
        lilv_instance_activate(instance_);
    }
    ~CalfProcessor() override {
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
        // The plug-in description and the instance made from it depend on the world, so it is
        // freed last. It also exists when the plug-in was not found, hence no condition here.
        lilv_world_free(world_);
    }
    void process(float** in, float** out, int32_t frames) override {
        for (size_t c = 0; c < 2; ++c) {
            lilv_instance_connect_port(instance_, audioIn_[c], in[c]);
            lilv_instance_connect_port(instance_, audioOut_[c], out[c]);
        }
        // Before each run an LV2 host states the room in an output event buffer by setting its
        // size, without the header, and the type Chunk. The plug-in overwrites both with the
        // sequence it writes, so they are set again for every block: 8192 bytes less the 8-byte
        // header leaves 8184.
        if (eventsOutPort_) {
            auto* sequence = reinterpret_cast<LV2_Atom*>(eventsOut_);
            sequence->size = sizeof(eventsOut_) - sizeof(LV2_Atom);
            sequence->type = chunkUrid_;
        }
        lilv_instance_run(instance_, static_cast<uint32_t>(frames));
    }

private:
    // Gives each distinct URI a number and returns the same number whenever it is asked again.
    // Numbers start at 1, as LV2 reserves 0 for "no URID": the first URI finds an empty map and
    // gets 0 + 1.
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<CalfProcessor*>(handle);
        auto found = self->urids_.find(uri);
        if (found == self->urids_.end()) {
            found = self->urids_.emplace(uri, static_cast<LV2_URID>(self->urids_.size() + 1)).first;
        }
        if (std::strcmp(uri, LV2_ATOM__Chunk) == 0) {
            self->chunkUrid_ = found->second;
        }
        return found->second;
    }

    LilvWorld* world_ = nullptr;
    LilvInstance* instance_ = nullptr;
    LV2_URID_Map map_{};
    LV2_Feature mapFeature_{};
    std::map<std::string, LV2_URID> urids_;
    // Filled in by mapUri() when the Chunk URI is first looked up; it stays 0 if that never
    // happens.
    LV2_URID chunkUrid_ = 0;
    std::vector<float> controls_;
    std::vector<uint32_t> audioIn_;
    std::vector<uint32_t> audioOut_;
    LV2_Atom_Sequence eventsIn_{};
    // LV2 atoms must start on a 64-bit boundary, which a plain byte array would not guarantee.
    alignas(8) unsigned char eventsOut_[8192] = {};
    bool eventsOutPort_ = false;
};

// ---- The comparison -----------------------------------------------------------------------

struct Entry {
    // The name used on the command line, in makeProcessor() and for looking up instruction counts;
    // the three have to agree.
    std::string key;
    std::string title;
    std::string format;
    bool silent; // plays digital silence after a pre-roll instead of the material
    // Null once loading has failed: the timing loops skip such an entry and the table prints "n/a"
    // for it.
    std::unique_ptr<Processor> processor;
    double bestNanoseconds = 0.0;
    // Negative means that no count was given, which prints as "-" and leaves out the instruction
    // target.
    double instructions = -1.0;
    double levelChange = 0.0; // output against input energy over the material, dB
};

// A key that matches none of the tests yields the ZamDynamicEQ processor, so callers must pass
// only keys from the table in main(), where unknown names are rejected beforehand.
std::unique_ptr<Processor> makeProcessor(const std::string& key, const std::string& quessaPath) {
    if (key == "quessa" || key == "quessa-asleep") {
        return std::make_unique<QuessaProcessor>(quessaPath);
    }
    if (key == "calf") {
        return std::make_unique<CalfProcessor>();
    }
    if (key == "tap") {
        return std::make_unique<TapProcessor>();
    }
    return std::make_unique<ZamProcessor>();
}

// CPU time of this thread: what a pass costs, without the time other processes on the machine
// took the core away (like Google Benchmark's CPU time).
double threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Input and output energy of a pass, both channels.
struct Energy {
    double in = 0.0;
    double out = 0.0;
};

// Plays `frames` frames from `source`, cycling, in blocks of kBlock; adds up the energies
// when asked to (never in a timed pass).
void play(Processor& processor, const StereoMaterial& source, int64_t frames,
          std::vector<float>& outL, std::vector<float>& outR, Energy* energy = nullptr) {
    int64_t position = 0;
    for (int64_t done = 0; done < frames;) {
        // The run ends at whichever comes first: a full block, the frames asked for or the end of
        // the source. 200 frames from the start play as 128 and then 72. The source must not be
        // empty, or no progress would be made.
        const int64_t n = std::min<int64_t>({kBlock, frames - done, source.frames() - position});
        // The plug-in interfaces take non-const pointers, so the const is cast away; this relies
        // on processors never writing to their inputs, since all of them share the same material.
        float* in[2] = {const_cast<float*>(source.left.data() + position),
                        const_cast<float*>(source.right.data() + position)};
        float* out[2] = {outL.data(), outR.data()};
        processor.process(in, out, static_cast<int32_t>(n));
        if (energy != nullptr) {
            for (int64_t i = 0; i < n; ++i) {
                for (int c = 0; c < 2; ++c) {
                    energy->in += static_cast<double>(in[c][i]) * in[c][i];
                    energy->out += static_cast<double>(out[c][i]) * out[c][i];
                }
            }
        }
        done += n;
        // A run never crosses the end of the source, so position lands exactly on the end at most
        // and wraps to 0.
        position = (position + n) % source.frames();
    }
}

// Exits with status 2, which keeps a wrong command line apart from the status 1 of a processor
// that could not be loaded.
[[noreturn]] void usage(const char* message) {
    std::fprintf(stderr,
                 "peer_compare: %s\nusage: peer_compare [--repetitions R] [--instructions "
                 "NAME=N]... | --only NAME --frames N  (names: quessa, quessa-asleep, calf, tap, "
                 "zam)\n",
                 message);
    std::exit(2);
}

} // namespace

// Parses the options, builds the processors and then takes one of two paths. With --only it plays
// the requested frames and leaves; otherwise it measures the level change, times all processors in
// turn, prints the table and checks the targets.
int main(int argc, char** argv) {
    std::string quessaPath = QUESSA_BENCH_PLUGIN;
    std::string only;
    // Negative means not given, in which case the whole material is played. 0 is a valid request
    // that plays nothing after the setup.
    long frames = -1;
    int repetitions = 30;
    std::map<std::string, double> instructions;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so an argument in last place with nothing after it is an
        // error whatever its name.
        if (i + 1 >= argc) {
            usage(("missing value after " + arg).c_str());
        }
        const std::string value = argv[++i];
        if (arg == "--only") {
            only = value;
        } else if (arg == "--frames") {
            frames = std::atol(value.c_str());
        } else if (arg == "--repetitions") {
            // At least one repetition is needed for a best time to exist; 0, a negative number or
            // text that is not a number becomes 1.
            repetitions = std::max(1, std::atoi(value.c_str()));
        } else if (arg == "--plugin") {
            quessaPath = value;
        } else if (arg == "--instructions") {
            const size_t equals = value.find('=');
            if (equals == std::string::npos) {
                usage("--instructions takes NAME=PER_FRAME");
            }
            // "calf=412.5" stores 412.5 under "calf". A name that matches no entry is never looked
            // up and so has no effect.
            instructions[value.substr(0, equals)] = std::atof(value.c_str() + equals + 1);
        } else {
            usage(("unknown option " + arg).c_str());
        }
    }

    std::vector<Entry> entries;
    // Quessa has to stay first: the ratios and targets further down take entries[0] as the
    // reference.
    entries.push_back({"quessa", "Quessa", "VST2, stereo", false, nullptr});
    entries.push_back({"calf", "Calf Deesser", "LV2, stereo", false, nullptr});
    entries.push_back({"tap", "TAP DeEsser", "LADSPA, 2 x mono", false, nullptr});
    entries.push_back({"zam", "ZamDynamicEQ", "VST2, 2 x mono", false, nullptr});
    entries.push_back({"quessa-asleep", "Quessa asleep on silence", "VST2, stereo", true, nullptr});
    if (!only.empty()) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return e.key != only; }),
                      entries.end());
        if (entries.empty()) {
            usage(("unknown name " + only).c_str());
        }
    }

    const StereoMaterial material = quessa::bench::makeSpeechMaterial(kRate, kMaterialSeconds);
    StereoMaterial silence;
    silence.left.assign(material.left.size(), 0.0f);
    silence.right.assign(material.right.size(), 0.0f);
    std::vector<float> outL(kBlock), outR(kBlock);

    for (Entry& e : entries) {
        e.processor = makeProcessor(e.key, quessaPath);
        if (!e.processor->error.empty()) {
            // In the full comparison a processor that is not installed is noted and the rest go
            // on. With --only there is nothing else to run, so the message goes to stderr and the
            // program fails.
            std::fprintf(only.empty() ? stdout : stderr, "%s: not measured: %s\n", e.title.c_str(),
                         e.processor->error.c_str());
            if (!only.empty()) {
                return 1;
            }
            e.processor.reset();
            continue;
        }
        // Plays 144000 frames of silence so that the plug-in is past its hangover before anything
        // is counted. This also happens with --only, even for 0 frames, so it belongs to the setup
        // that a caller subtracts.
        if (e.silent) {
            play(*e.processor, silence, static_cast<int64_t>(kSilencePrerollSeconds * kRate), outL,
                 outR);
        }
        if (only.empty() && !e.silent) {
            std::printf("%-24s settings: %s\n", e.title.c_str(), e.processor->settings.c_str());
        }
    }

    // Loading, material and pre-roll cost the same for any frame count. Subtracting the
    // instruction count of a run with 0 frames from one with N leaves the cost of the N frames.
    if (!only.empty()) {
        Entry& e = entries.front();
        const int64_t n = frames >= 0 ? frames : material.frames();
        play(*e.processor, e.silent ? silence : material, n, outL, outR);
        std::printf("%s: %lld frames\n", e.title.c_str(), static_cast<long long>(n));
        return 0;
    }

    // An untimed pass first: warms the caches and shows that each processor acts on the
    // material (a de-esser takes some energy out).
    for (Entry& e : entries) {
        if (e.processor && !e.silent) {
            Energy energy;
            play(*e.processor, material, material.frames(), outL, outR, &energy);
            // An energy ratio, hence the factor 10: half the energy left gives about -3 dB, and a
            // negative figure means that the processor took energy out.
            e.levelChange = 10.0 * std::log10(energy.out / energy.in);
        }
    }

    // Timing, side by side.
    const size_t count = entries.size();
    for (int r = 0; r < repetitions; ++r) {
        for (size_t k = 0; k < count; ++k) {
            // Each repetition starts one entry later: with five entries, r = 0 runs 0 1 2 3 4 and
            // r = 1 runs 1 2 3 4 0. No processor is tied to the first place.
            Entry& e = entries[(k + static_cast<size_t>(r)) % count];
            if (!e.processor) {
                continue;
            }
            // The sleeping instance receives nothing but silence from its pre-roll onwards; one
            // pass of the material here would wake it.
            const StereoMaterial& source = e.silent ? silence : material;
            const double start = threadCpuNanoseconds();
            play(*e.processor, source, source.frames(), outL, outR);
            // For the 96000 frames of a pass, 4.8 ms of CPU time comes to 50 ns per frame.
            const double ns = (threadCpuNanoseconds() - start) / source.frames();
            // Interruptions and cold caches add time, so the lowest pass is the closest to the
            // real cost. The first pass is taken unconditionally because the field starts at 0,
            // which no later time could undercut.
            if (r == 0 || ns < e.bestNanoseconds) {
                e.bestNanoseconds = ns;
            }
        }
    }
    for (Entry& e : entries) {
        const auto found = instructions.find(e.key);
        if (found != instructions.end()) {
            e.instructions = found->second;
        }
    }

    // The reference for every ratio. The --only path, which may have removed this entry from the
    // list, has already returned.
    const Entry& quessa = entries[0];
    const Entry* calf = nullptr;
    const Entry* tap = nullptr;
    const Entry* asleep = nullptr;
    std::printf("\n48 kHz stereo, blocks of %d frames, speech-like material with sibilant bursts "
                "(%.0f s), best of %d repetitions\n",
                kBlock, kMaterialSeconds, repetitions);
    std::printf("%-26s %-18s %10s %10s %12s %10s %9s\n", "processor", "format", "ns/frame",
                "vs Quessa", "instr/frame", "vs Quessa", "out/in");
    for (const Entry& e : entries) {
        // These pointers lead into the vector, which no longer changes size from here on. They
        // stay null for a peer that did not load, and its target is then not checked.
        if (e.key == "calf" && e.processor) {
            calf = &e;
        }
        if (e.key == "tap" && e.processor) {
            tap = &e;
        }
        if (e.key == "quessa-asleep" && e.processor) {
            asleep = &e;
        }
        if (!e.processor) {
            std::printf("%-26s %-18s %10s\n", e.title.c_str(), e.format.c_str(), "n/a");
            continue;
        }
        char instr[32] = "-", instrRatio[32] = "-";
        if (e.instructions >= 0.0) {
            std::snprintf(instr, sizeof instr, "%.1f", e.instructions);
            // A count of 0 is accepted as input but cannot serve as a divisor, so the ratio stays
            // "-" in that case.
            if (quessa.instructions > 0.0) {
                std::snprintf(instrRatio, sizeof instrRatio, "%.2fx",
                              e.instructions / quessa.instructions);
            }
        }
        char level[32] = "-";
        // Digital silence has no energy to compare, so the sleeping entry shows "-".
        if (!e.silent) {
            std::snprintf(level, sizeof level, "%+.2f dB", e.levelChange);
        }
        std::printf("%-26s %-18s %10.2f %9.2fx %12s %10s %9s\n", e.title.c_str(), e.format.c_str(),
                    e.bestNanoseconds, e.bestNanoseconds / quessa.bestNanoseconds, instr,
                    instrRatio, level);
    }

    std::printf("\nTargets (x86-64):\n");
    int met = 0, checked = 0;
    // Counts each target as it is printed. Only those whose measurements exist get here, so
    // "targets met" may be out of fewer than four.
    auto check = [&](bool ok, const char* what, const std::string& detail) {
        ++checked;
        met += ok ? 1 : 0;
        std::printf("  %-4s %s: %s\n", ok ? "PASS" : "FAIL", what, detail.c_str());
    };
    char detail[160];
    if (quessa.instructions >= 0.0) {
        std::snprintf(detail, sizeof detail, "%.1f instructions per stereo frame (at most %.0f)",
                      quessa.instructions, kTargetInstructions);
        check(quessa.instructions <= kTargetInstructions, "instructions with sound", detail);
    }
    if (calf != nullptr && quessa.processor) {
        // Below 1 means that Quessa is faster: 20 ns against 50 ns gives 0.40, which meets a limit
        // of 0.5.
        const double ratio = quessa.bestNanoseconds / calf->bestNanoseconds;
        std::snprintf(detail, sizeof detail, "%.2f ns vs %.2f ns = %.2fx (at most %.1fx)",
                      quessa.bestNanoseconds, calf->bestNanoseconds, ratio, kTargetTimeVsCalf);
        check(ratio <= kTargetTimeVsCalf, "time against Calf Deesser", detail);
    }
    if (tap != nullptr && quessa.processor) {
        const double ratio = quessa.bestNanoseconds / tap->bestNanoseconds;
        std::snprintf(detail, sizeof detail, "%.2f ns vs %.2f ns = %.2fx (at most %.1fx)",
                      quessa.bestNanoseconds, tap->bestNanoseconds, ratio, kTargetTimeVsTap);
        check(ratio <= kTargetTimeVsTap, "time against TAP DeEsser", detail);
    }
    if (asleep != nullptr) {
        std::snprintf(detail, sizeof detail, "%.3f ns per stereo frame (at most %g ns)",
                      asleep->bestNanoseconds, kTargetAsleepNanoseconds);
        check(asleep->bestNanoseconds <= kTargetAsleepNanoseconds, "asleep on silence", detail);
    }
    std::printf("  targets met: %d of %d\n", met, checked);
    // Missed targets show in the printed lines alone; the exit status is 0 either way.
    return 0;
}
