// Fuzz target: a whole VST 3 host session as a script.
//
// Every script runs twice: on Quessa (the factory's class 0, two channels each way) and on
// Quessa Mono (class 1, one). The VST 3 edition's factory (GetPluginFactory, linked in)
// builds the class; the component is initialized or not. Each step of the script then is one thing
// a host (or a careless one) does: parameter changes for the next block (any id, including ones the
// plug-in does not have and the program change; any value, NaN, infinities and outside
// 0..1 among them; one to four points at any sample offset, negative and past the block
// too), values set on the controller, state blobs of any bytes through set_state or the
// controller's set_component_state, a saved state loaded back, setup_processing with any
// rate, block size and sample size, set_active and set_processing on and off, texts of any
// value and values of any text, and process calls of 0 to 4096 frames (more than the set
// maximum too), with their own buffers or in place, in any order. The session ends with
// set_processing and set_active off, terminate and release.
//
// Checks: the component's audio buses have the plug-in's channels; process allocates nothing
// (counted as in the LV2 target, AudioHeap.h); every output change the plug-in writes is a finite
// value within 0..1; after a block the plug-in answered with success, every output sample is
// written (the buffers start as NaN) and finite whenever every input sample since the last
// switch-on was finite and at most 10^6 in magnitude; the controller's values stay within 0..1;
// texts end within their 128 units; a saved state loads back and saves again byte for byte.
#include "AudioHeap.h"
#include "FuzzInput.h"
#include "framework/PluginList.h"
#include "vst3/Changes.h"
#include "vst3/Factory.h"
#include "vst3/Process.h"
#include "vst3/Stream.h"

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" void* GetPluginFactory();

namespace quessa::fuzz {
namespace {

constexpr int32_t kMaxSteps = 128;
constexpr int64_t kMaxFramesPerSession = 32768;
constexpr int32_t kMaxProcess = 4096;
constexpr int32_t kMaxChannels = 2;

const int32_t kFrames[] = {0,   1,   2,   3,   7,    8,    31,   32,   39,   40,  41,
                           63,  64,  127, 128, 129,  255,  256,  257,  511,  512, 513,
                           999, 333, 100, 160, 1024, 2048, 4095, 4096, 1000, 4000};

// A parameter id: one the plug-in has, the program change, or one it does not have.
v3_param_id parameterId(ByteReader& in) {
    static const v3_param_id kOdd[] = {0x7072676D, 12, 13, 14, 63, 64, 255, 0x7FFFFFFF, UINT32_MAX};
    const uint8_t b = in.u8();
    return b < 192 ? static_cast<v3_param_id>(b % 13) : in.pick(kOdd);
}

// A normalized value as a host may send it, and as none should.
double hostValue(ByteReader& in) {
    static const double kTable[] = {0.0,  1.0,     0.5,      0.25,      0.75,      1.0 / 6.0,
                                    -0.0, -1.0,    2.0,      1e-300,    -1e-300,   1e300,
                                    NAN,  -NAN,    INFINITY, -INFINITY, 0.999999,  1.0000001,
                                    1e-8, 4.0 / 6, 5.0 / 6,  0.3333333, 0.6666667, 3.4e38};
    const uint8_t b = in.u8();
    if (b < 160) {
        return kTable[b % (sizeof kTable / sizeof kTable[0])];
    }
    if (b < 224) {
        return static_cast<double>(in.u16()) / 65535.0;
    }
    const uint64_t bits = static_cast<uint64_t>(in.u32()) | (static_cast<uint64_t>(in.u32()) << 32);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

using vst3host::Changes;
using vst3host::Stream;

// The plug-in hands a state stream a buffer and a size of at least 0 on every read and write.
void requireSoundStream(const Stream& stream) {
    require(stream.misuses == 0, "stream read or write with a bad buffer", stream.misuses);
}

class Session {
public:
    // A session of the factory's class `index`, the list's plug-in at that index.
    Session(const uint8_t* data, size_t size, int32_t index) : in_(data, size) {
        const qvx::PluginEntry* entry = qvx::libraryPlugins().at(index);
        require(entry != nullptr, "no such plug-in in the list", index);
        channels_ = entry->describe().numInputs;
        require(channels_ >= 1 && channels_ <= kMaxChannels &&
                    entry->describe().numOutputs == channels_,
                "the plug-in's channels", channels_);
        factory_ = static_cast<v3_plugin_factory**>(GetPluginFactory());
        require(factory_ != nullptr, "no factory");
        v3_tuid classId = {};
        require(vst3host::classAt(factory_, index, classId), "no such class", index);
        require(vst3host::createComponent(factory_, classId, component_) == V3_OK &&
                    component_ != nullptr,
                "create_instance failed");
        processor_ = vst3host::query<v3_audio_processor>(component_, v3_audio_processor_iid);
        controller_ = vst3host::query<v3_edit_controller>(component_, v3_edit_controller_iid);
        require(processor_ != nullptr && controller_ != nullptr, "no processor or controller");
        if (in_.u8() % 8 != 0) {
            require(v3_cpp_obj_initialize(component_, nullptr) == V3_OK, "initialize failed");
        }
        for (const int32_t direction : {V3_INPUT, V3_OUTPUT}) {
            v3_bus_info bus{};
            if (v3_cpp_obj(component_)->get_bus_info(component_, V3_AUDIO, direction, 0, &bus) ==
                V3_OK) {
                require(bus.channel_count == channels_, "a bus of other channels",
                        bus.channel_count);
            }
        }
        parameterCount_ = v3_cpp_obj(controller_)->get_parameter_count(controller_);
        require(parameterCount_ > 0 && parameterCount_ < 1000, "parameter count", parameterCount_);
    }

    ~Session() {
        v3_cpp_obj(processor_)->set_processing(processor_, 0);
        v3_cpp_obj(component_)->set_active(component_, 0);
        v3_cpp_obj_terminate(component_);
        v3_cpp_obj_unref(processor_);
        v3_cpp_obj_unref(controller_);
        v3_cpp_obj_unref(component_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void run() {
        for (int32_t step = 0; step < kMaxSteps && !in_.empty(); ++step) {
            runStep();
        }
        // The session always ends with a block of a set-up, switched-on plug-in.
        if (!setUp_ || !active_) {
            setActive(false);
            setup(48000.0, 512, V3_SAMPLE_32);
            setActive(true);
        }
        process(64, false);
    }

private:
    void runStep() {
        switch (in_.u8() % 16) {
        case 0:
        case 1:
        case 2: { // changes for the next block, one to four points at any offset
            Changes::Queue* q = input_.add(parameterId(in_));
            const int32_t points = 1 + in_.u8() % 4;
            for (int32_t k = 0; q != nullptr && k < points && q->count < Changes::Queue::kMaxPoints;
                 ++k) {
                static const int32_t kOffsets[] = {0,    1,    31, 63,        64,       511,
                                                   4095, 4096, -1, INT32_MIN, INT32_MAX};
                const uint8_t b = in_.u8();
                q->offsets[q->count] = b < 128 ? b : in_.pick(kOffsets);
                q->values[q->count] = hostValue(in_);
                ++q->count;
            }
            return;
        }
        case 3: { // a value set on the controller, read back
            const v3_param_id id = parameterId(in_);
            v3_cpp_obj(controller_)->set_parameter_normalised(controller_, id, hostValue(in_));
            checkControllerValues();
            return;
        }
        case 4:
        case 5: { // a state blob of any bytes, to the component or the controller
            Stream stream(in_.bytes(in_.u8() % 2 == 0 ? in_.u8() : in_.u16() % 20000));
            if (in_.u8() % 2 == 0) {
                v3_cpp_obj(component_)->set_state(component_, stream.get());
            } else {
                v3_cpp_obj(controller_)->set_component_state(controller_, stream.get());
            }
            requireSoundStream(stream);
            checkControllerValues();
            return;
        }
        case 6: { // a saved state, maybe with a byte changed, loaded back
            Stream saved;
            require(v3_cpp_obj(component_)->get_state(component_, saved.get()) == V3_OK,
                    "get_state failed");
            requireSoundStream(saved);
            std::vector<uint8_t> bytes = saved.bytes;
            const bool intact = in_.u8() % 2 == 0;
            if (!intact && !bytes.empty()) {
                bytes[in_.u16() % bytes.size()] ^= static_cast<uint8_t>(1 + in_.u8() % 255);
            }
            Stream load(bytes);
            const v3_result rc = v3_cpp_obj(component_)->set_state(component_, load.get());
            requireSoundStream(load);
            if (intact) {
                require(rc == V3_OK, "a saved state does not load back");
                Stream again;
                v3_cpp_obj(component_)->get_state(component_, again.get());
                requireSoundStream(again);
                require(again.bytes == saved.bytes, "a loaded state saves differently");
            }
            checkControllerValues();
            return;
        }
        case 7: { // setup_processing with any rate, block size and sample size
            static const double kRates[] = {44100.0, 48000.0,  96000.0,  192000.0, 22050.0,
                                            8000.0,  1000.0,   768000.0, 0.0,      -48000.0,
                                            NAN,     INFINITY, 1e-300,   3e38};
            static const int32_t kBlocks[] = {1, 32, 64, 128, 512, 1024, 4096, 8192, 0, -1};
            const double rate = in_.pick(kRates);
            const int32_t block = in_.pick(kBlocks);
            setup(rate, block, in_.u8() % 4 == 0 ? V3_SAMPLE_64 : V3_SAMPLE_32);
            return;
        }
        case 8:
            setActive(!active_);
            return;
        case 9:
            v3_cpp_obj(processor_)->set_processing(processor_, in_.u8() % 2);
            return;
        case 10:
            texts();
            return;
        default: {
            const uint8_t b = in_.u8();
            const int32_t frames = b < 200 ? in_.pick(kFrames) : in_.u16() % (kMaxProcess + 1);
            process(frames, in_.u8() % 3 == 0);
            return;
        }
        }
    }

    void setup(double rate, int32_t block, int32_t sampleSize) {
        v3_process_setup s{V3_REALTIME, sampleSize, block, rate};
        const v3_result rc = v3_cpp_obj(processor_)->setup_processing(processor_, &s);
        const bool valid = sampleSize == V3_SAMPLE_32 && rate > 0.0 && std::isfinite(rate) &&
                           block > 0 && !active_;
        require(rc == (valid ? V3_OK : V3_FALSE), "setup_processing answer", rc);
        setUp_ = setUp_ || rc == V3_OK;
    }

    void setActive(bool on) {
        require(v3_cpp_obj(component_)->set_active(component_, on ? 1 : 0) == V3_OK,
                "set_active failed");
        if (on && !active_) {
            tainted_ = false; // switched on, the plug-in starts again from silence
        }
        active_ = on;
    }

    void checkControllerValues() {
        for (int32_t i = 0; i < parameterCount_; ++i) {
            v3_param_info info{};
            require(v3_cpp_obj(controller_)->get_parameter_info(controller_, i, &info) == V3_OK,
                    "get_parameter_info failed", i);
            const double v =
                v3_cpp_obj(controller_)->get_parameter_normalised(controller_, info.param_id);
            require(v >= 0.0 && v <= 1.0, "controller value outside 0..1", i);
        }
    }

    void texts() {
        const v3_param_id id = parameterId(in_);
        v3_str_128 text;
        for (auto& unit : text) {
            unit = 0x5555;
        }
        if (v3_cpp_obj(controller_)
                ->get_parameter_string_for_value(controller_, id, hostValue(in_), text) == V3_OK) {
            require(std::find(std::begin(text), std::end(text), 0) != std::end(text),
                    "text not terminated", static_cast<long>(id));
        }
        // Any text back: the display texts' characters, digits and bytes of the script.
        int16_t typed[128];
        const size_t n = in_.u8() % 128;
        static const char kChars[] = "0123456789.,-+eE kHzdBmsOnOfBellShelfQ\x7f";
        for (size_t k = 0; k < n; ++k) {
            const uint8_t b = in_.u8();
            typed[k] = b < 200 ? static_cast<int16_t>(kChars[b % (sizeof kChars - 1)])
                               : static_cast<int16_t>(in_.u16());
        }
        // Mostly terminated; now and then the whole array without a 0.
        if (n < 127 || in_.u8() % 4 != 0) {
            typed[std::min<size_t>(n, 127)] = 0;
        } else {
            typed[127] = 0x41;
        }
        double value = -1.0;
        if (v3_cpp_obj(controller_)
                ->get_parameter_value_for_string(controller_, id, typed, &value) == V3_OK) {
            require(value >= 0.0 && value <= 1.0, "value of a text outside 0..1",
                    static_cast<long>(id));
        }
    }

    void process(int32_t frames, bool inPlace) {
        if (framesLeft_ <= 0) {
            return;
        }
        frames = static_cast<int32_t>(std::min<int64_t>(frames, framesLeft_));
        framesLeft_ -= frames;
        const size_t samples = frames > 0 ? static_cast<size_t>(frames) : 1;

        std::vector<float> inputs[kMaxChannels];
        std::vector<float> outputs[kMaxChannels];
        const bool modest = fillInputs(in_, inputs, static_cast<size_t>(channels_), samples);
        float* ins[kMaxChannels] = {inputs[0].data(), inputs[1].data()};
        float* outs[kMaxChannels] = {ins[0], ins[1]};
        if (!inPlace) {
            for (int32_t c = 0; c < channels_; ++c) {
                outputs[c].assign(samples, NAN); // a sample left unwritten shows
                outs[c] = outputs[c].data();
            }
        }
        vst3host::ProcessData block(ins, outs, channels_, frames, input_.get(), output_.get());
        output_.clear();

        const uint64_t before = audioAllocations();
        v3_result rc = V3_OK;
        {
            AudioCall call;
            rc = v3_cpp_obj(processor_)->process(processor_, &block.data);
        }
        require(audioAllocations() == before, "process allocated", frames);
        input_.clear();
        require(rc == V3_OK || rc == V3_FALSE || rc == V3_INVALID_ARG, "process answer", rc);

        for (int32_t i = 0; i < output_.count; ++i) {
            const Changes::Queue& q = output_.queues[i];
            for (int32_t k = 0; k < q.count; ++k) {
                require(q.values[k] >= 0.0 && q.values[k] <= 1.0, "output change outside 0..1",
                        static_cast<long>(q.id));
                require(q.offsets[k] >= 0 && q.offsets[k] < std::max(frames, 1),
                        "output change offset outside the block", q.offsets[k]);
            }
        }
        if (rc != V3_OK || frames == 0) {
            return;
        }
        tainted_ = tainted_ || !modest;
        if (tainted_) {
            return;
        }
        for (int32_t c = 0; c < channels_; ++c) {
            for (int32_t n = 0; n < frames; ++n) {
                require(std::isfinite(outs[c][n]), "output not finite from finite input", n);
            }
        }
    }

    ByteReader in_;
    v3_plugin_factory** factory_ = nullptr;
    v3_component** component_ = nullptr;
    v3_audio_processor** processor_ = nullptr;
    v3_edit_controller** controller_ = nullptr;
    int32_t channels_ = 0; // each way
    int32_t parameterCount_ = 0;
    Changes input_;
    Changes output_;
    bool active_ = false;
    bool setUp_ = false;
    bool tainted_ = false;
    int64_t framesLeft_ = kMaxFramesPerSession;
};

} // namespace
} // namespace quessa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const int32_t plugin : {0, 1}) { // Quessa, Quessa Mono
        quessa::fuzz::Session session(data, size, plugin);
        session.run();
    }
    return 0;
}
