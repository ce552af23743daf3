// Fuzz target: a whole LV2 host session as a script.
//
// Every script runs twice: on Quessa (descriptor 0) and on Quessa Mono (descriptor 1),
// each in the port layout its description gives (two audio ports each way, or one).
// The LV2 edition's descriptor (lv2_descriptor, linked in) makes one instance,
// through the project's LV2 host, at a rate from the script, with or without
// features it does not know. Each
// step of the script then is one thing a host (or a careless one) does: write
// any float into a control input's cell (NaN, infinities, out of range,
// denormals), connect a port to another cell or to nothing, change how an audio
// port is connected (its own buffer, in place on either input, nothing),
// connect a port number that does not exist, activate, deactivate, ask for
// extension data, or run 0 to 8192 frames, in any order. Each run gets fresh,
// exactly sized audio buffers, connected right before it, so a read of a
// buffer from an earlier run or past the end shows under the address
// sanitizer. The session ends with cleanup.
//
// After every run: every connected control output is finite; when every audio
// port was connected and the frames were more than 0, every output sample is
// finite whenever every input sample since the last activate was finite and not
// absurdly loud. connect_port and run allocate nothing (counted by the
// sanitizer's allocator hooks under libFuzzer and in the sanitizing replay, by
// the program's own allocator in the plain replay).
#include "AudioHeap.h"
#include "FuzzInput.h"
#include "framework/PluginList.h"
#include "lv2/Instance.h"
#include "lv2/Library.h"
#include "lv2/PortLayout.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace quessa::fuzz {
namespace {

// The LV2 edition's ports: the audio inputs, the audio outputs (two each for Quessa, one
// each for Quessa Mono), ten control inputs, two meters and the latency (control outputs).
constexpr uint32_t kMaxChannels = 2;
constexpr uint32_t kControlIns = 10;
constexpr uint32_t kControlOuts = 2 + 1;

// The port layout of the list's plug-in at `index`, from its description.
lv2host::PortLayout layoutOf(uint32_t index) {
    const qvx::PluginEntry* entry = qvx::libraryPlugins().at(static_cast<int32_t>(index));
    require(entry != nullptr, "no such plug-in in the list", index);
    const lv2host::PortLayout layout = lv2host::layoutOf(entry->describe());
    require(layout.audioInputs >= 1 && layout.audioInputs <= kMaxChannels &&
                layout.audioOutputs >= 1 && layout.audioOutputs <= kMaxChannels &&
                layout.controlInputs == kControlIns && layout.meters + 1 == kControlOuts,
            "an unexpected port layout", index);
    return layout;
}

constexpr int32_t kMaxSteps = 128;
constexpr int64_t kMaxFramesPerSession = 32768;
constexpr uint32_t kMaxRun = 8192;

const double kRates[] = {44100.0, 48000.0, 88200.0,  96000.0, 192000.0, 22050.0,
                         8000.0,  1000.0,  384000.0, 11025.0, 32000.0,  768000.0};

const uint32_t kRunLengths[] = {0,   1,    2,    3,    7,    8,    31,   32,   39,   40,  41,
                                63,  64,   127,  128,  129,  255,  256,  257,  511,  512, 513,
                                999, 1024, 2048, 4095, 4096, 4097, 8191, 8192, 1000, 333};

// Values a host may write into a control input: the usual, each control's
// range and beyond, and what no sane host writes.
float controlValue(ByteReader& in) {
    static const float kPlain[] = {
        0.0f,     1.0f,     2.0f,     3.0f,      -1.0f,    0.5f,    -12.0f,  12.0f,
        -13.0f,   13.0f,    -24.0f,   -60.0f,    -61.0f,   3000.0f, 5000.0f, 14000.0f,
        2999.0f,  20000.0f, 10.0f,    55.0f,     250.0f,   251.0f,  0.7f,    6.0f,
        0.69f,    6.01f,    1.0e-40f, -1.0e-40f, 1.4e-45f, 1.0e9f,  -1.0e9f, 3.4e38f,
        -3.4e38f, NAN,      -NAN,     INFINITY,  -INFINITY};
    const uint8_t b = in.u8();
    if (b < 160) {
        return kPlain[b % (sizeof kPlain / sizeof kPlain[0])];
    }
    if (b < 200) {
        return in.rawFloat();
    }
    return oddFloat(in);
}

enum class AudioLink : uint8_t { Own, InPlaceLeft, InPlaceRight, None };

class Session {
public:
    // A session of the list's plug-in at `index`.
    Session(const uint8_t* data, size_t size, uint32_t index)
        : in_(data, size), library_(lv2_descriptor), layout_(layoutOf(index)),
          audioIns_(layout_.audioInputs), audioOuts_(layout_.audioOutputs),
          firstAudioOut_(layout_.audioOutput(0)), firstControlIn_(layout_.controlInput(0)),
          firstControlOut_(layout_.meter(0)), ports_(layout_.ports()),
          instance_(library_.descriptor(index), layout_, "/nonexistent/quessa.lv2/") {
        const LV2_Descriptor* descriptor = instance_.descriptor();
        require(descriptor != nullptr, "lv2_descriptor(index) is null", index);
        require(library_.descriptor(2) == nullptr, "lv2_descriptor(2) is not null");
        require(descriptor->instantiate && descriptor->connect_port && descriptor->run &&
                    descriptor->cleanup,
                "descriptor callbacks missing");

        const uint8_t r = in_.u8();
        const double rate = kRates[r % (sizeof kRates / sizeof kRates[0])];
        // Features the plug-in does not know, with and without data.
        static int unknownData = 0;
        static const LV2_Feature kUnknown = {"urn:quessa:fuzz:unknown", &unknownData};
        static const LV2_Feature kUnknownNull = {"urn:quessa:fuzz:other", nullptr};
        const LV2_Feature* const none[] = {nullptr};
        const LV2_Feature* const some[] = {&kUnknown, &kUnknownNull, nullptr};
        require(instance_.instantiate(rate, (r & 0x80) != 0 ? some : none), "instantiate failed",
                static_cast<long>(rate));

        // Every control input starts connected to its cell in bank A (the instance's own
        // cells), holding a value from the script; every control output to its own cell.
        for (uint32_t i = 0; i < kControlIns; ++i) {
            instance_.control(i) = controlValue(in_);
            controlLink_[i] = 0;
            connect(firstControlIn_ + i, &instance_.control(i));
        }
        for (uint32_t i = 0; i < kControlOuts; ++i) {
            outputConnected_[i] = true;
            connect(firstControlOut_ + i, output(i));
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void run() {
        for (int32_t step = 0; step < kMaxSteps && !in_.empty(); ++step) {
            runStep();
        }
        // The session always ends with a run, so every script is heard.
        for (auto& link : audioLinks_) {
            link = AudioLink::Own;
        }
        for (auto& connected : inputConnected_) {
            connected = true;
        }
        runFrames(64);
    }

private:
    void connect(uint32_t port, void* data) {
        const uint64_t before = audioAllocations();
        {
            AudioCall call;
            instance_.connect(port, data);
        }
        require(audioAllocations() == before, "connect_port allocated", static_cast<long>(port));
    }

    void runStep() {
        switch (in_.u8() % 16) {
        case 0:
        case 1:
        case 2:
        case 3: { // a new value in a control input's cell (connected or not)
            const uint32_t i = in_.u8() % kControlIns;
            const float value = controlValue(in_);
            (controlLink_[i] == 1 ? bankB_[i] : instance_.control(i)) = value;
            return;
        }
        case 4: { // a control input to bank A, bank B or nothing
            const uint32_t i = in_.u8() % kControlIns;
            controlLink_[i] = in_.u8() % 3;
            float* cell = controlLink_[i] == 0   ? &instance_.control(i)
                          : controlLink_[i] == 1 ? &bankB_[i]
                                                 : nullptr;
            connect(firstControlIn_ + i, cell);
            return;
        }
        case 5: { // a control output to its cell or nothing
            const uint32_t i = in_.u8() % kControlOuts;
            outputConnected_[i] = in_.u8() % 4 != 0;
            connect(firstControlOut_ + i, outputConnected_[i] ? output(i) : nullptr);
            return;
        }
        case 6: { // how an audio port is connected at the next runs
            const uint8_t b = in_.u8();
            if (b % 2 == 0) {
                inputConnected_[(b >> 1) % audioIns_] = (b >> 2) % 8 != 0;
            } else {
                audioLinks_[(b >> 1) % audioOuts_] = static_cast<AudioLink>((b >> 2) % 4);
            }
            return;
        }
        case 7: { // a port number that does not exist
            const uint32_t beyond[] = {ports_, ports_ + 1, 64, 255, 65536, UINT32_MAX};
            static float scratch = 0.0f;
            connect(in_.pick(beyond), in_.u8() % 2 == 0 ? &scratch : nullptr);
            return;
        }
        case 8:
            instance_.activate();
            resetPending_ = true; // the first run after activate starts again
            return;
        case 9:
            instance_.deactivate();
            return;
        case 10:
            if (instance_.descriptor()->extension_data != nullptr) {
                static const char* const kUris[] = {"http://lv2plug.in/ns/ext/state#interface",
                                                    "http://lv2plug.in/ns/ext/worker#interface",
                                                    "http://lv2plug.in/ns/ext/options#interface",
                                                    "", "urn:quessa:fuzz:unknown"};
                instance_.descriptor()->extension_data(in_.pick(kUris));
            }
            return;
        default: {
            const uint8_t b = in_.u8();
            const uint32_t frames = b < 200 ? in_.pick(kRunLengths) : in_.u16() % (kMaxRun + 1);
            runFrames(frames);
            return;
        }
        }
    }

    // Fresh buffers of exactly `frames` samples (one for 0 frames: a host still
    // hands over memory), connected as the links say, then one run.
    void runFrames(uint32_t frames) {
        if (framesLeft_ <= 0) {
            return;
        }
        frames = static_cast<uint32_t>(std::min<int64_t>(frames, framesLeft_));
        framesLeft_ -= frames;
        const size_t samples = frames > 0 ? frames : 1;

        std::vector<float> inputs[kMaxChannels];
        std::vector<float> outputs[kMaxChannels];
        const bool modest = fillInputs(in_, inputs, static_cast<size_t>(audioIns_), samples);
        float* ports[2 * kMaxChannels] = {};
        bool everyPort = true;
        for (uint32_t c = 0; c < audioIns_; ++c) {
            ports[c] = inputConnected_[c] ? inputs[c].data() : nullptr;
            everyPort = everyPort && ports[c] != nullptr;
        }
        for (uint32_t c = 0; c < audioOuts_; ++c) {
            float* port = nullptr;
            switch (audioLinks_[c]) {
            case AudioLink::Own:
                outputs[c].assign(samples, 0.0f);
                port = outputs[c].data();
                break;
            case AudioLink::InPlaceLeft:
                port = inputConnected_[0] ? inputs[0].data() : nullptr;
                break;
            case AudioLink::InPlaceRight: { // the left one of a single channel
                const uint32_t right = audioIns_ - 1;
                port = inputConnected_[right] ? inputs[right].data() : nullptr;
                break;
            }
            case AudioLink::None:
                break;
            }
            ports[firstAudioOut_ + c] = port;
            everyPort = everyPort && port != nullptr;
        }
        // NaN where every port is connected, so a sample the run leaves unwritten shows.
        if (everyPort) {
            for (auto& channel : outputs) {
                std::fill(channel.begin(), channel.end(), NAN);
            }
        }
        for (uint32_t p = 0; p < audioIns_ + audioOuts_; ++p) {
            connect(p, ports[p]);
        }
        for (uint32_t i = 0; i < kControlOuts; ++i) {
            *output(i) = NAN;
        }

        const uint64_t before = audioAllocations();
        {
            AudioCall call;
            instance_.run(frames);
        }
        require(audioAllocations() == before, "run allocated", static_cast<long>(frames));

        for (uint32_t i = 0; i < kControlOuts; ++i) {
            require(!outputConnected_[i] || std::isfinite(*output(i)), "control output not finite",
                    static_cast<long>(firstControlOut_ + i));
        }
        if (!everyPort || frames == 0) {
            return; // no audio to check (the plug-in may skip such a run)
        }
        // The first run after activate starts again: what went in before is forgotten.
        if (resetPending_) {
            tainted_ = false;
            resetPending_ = false;
        }
        tainted_ = tainted_ || !modest;
        if (tainted_) {
            return;
        }
        for (uint32_t c = 0; c < audioOuts_; ++c) {
            const float* channel = ports[firstAudioOut_ + c];
            for (uint32_t n = 0; n < frames; ++n) {
                require(std::isfinite(channel[n]), "output not finite from finite input",
                        static_cast<long>(n));
            }
        }
    }

    // The cell of control output i (the meters, then the latency).
    float* output(uint32_t i) { return instance_.cell(firstControlOut_ + i); }

    ByteReader in_;
    lv2host::Library library_;
    const lv2host::PortLayout layout_;
    // The layout's channels each way, its first audio output, control input and control
    // output, and how many ports it has.
    const uint32_t audioIns_, audioOuts_, firstAudioOut_, firstControlIn_, firstControlOut_, ports_;
    lv2host::Instance instance_; // deactivated when active, then cleaned up, at the end
    float bankB_[kControlIns] = {};
    uint8_t controlLink_[kControlIns] = {}; // 0: bank A, 1: bank B, 2: nothing
    bool outputConnected_[kControlOuts] = {};
    bool inputConnected_[kMaxChannels] = {true, true};
    AudioLink audioLinks_[kMaxChannels] = {AudioLink::Own, AudioLink::Own};
    bool resetPending_ = false;
    bool tainted_ = false;
    int64_t framesLeft_ = kMaxFramesPerSession;
};

} // namespace
} // namespace quessa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const uint32_t plugin : {0u, 1u}) { // Quessa, Quessa Mono
        quessa::fuzz::Session session(data, size, plugin);
        session.run();
    }
    return 0;
}
