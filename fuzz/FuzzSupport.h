// What the VST 2.x fuzz targets share: a host (on the project's host library)
// that creates a plug-in through its entry point, then uses only the effect
// record, checks every request the plug-in sends and that the calls of the
// audio thread allocate nothing (AudioHeap.h); guarded host buffers,
// event lists, audio blocks and the invariant checks. The reader of the
// fuzzer's bytes, odd floats and signals are every target's (FuzzInput.h). The
// same code runs under libFuzzer and in the plain replay of the committed
// inputs.
#pragma once

#include "AudioHeap.h"
#include "FuzzInput.h"
#include "formats/vst2/vst2.h"
#include "vst2/Host.h"
#include "vst2/Instance.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// The entry points of Quessa's library and of Quessa Mono's, both linked in.
extern "C" vst2::AEffect* VSTPluginMain(vst2::HostCallback audioMaster);
extern "C" vst2::AEffect* VSTPluginMainMono(vst2::HostCallback audioMaster);

namespace quessa::fuzz {

// The plug-ins every input runs on, in the order of the library list: each
// through its library's entry point, with its channels each way.
struct Plugin {
    vst2host::EntryPoint entry;
    int32_t channels;
};
constexpr Plugin kPlugins[] = {{&VSTPluginMain, 2}, {&VSTPluginMainMono, 1}};
constexpr int32_t kMaxChannels = 2;

// The host side of one instance, on the project's host library, with the
// plug-in linked in: the instance comes from its entry point directly. The
// host answers the version and the time; every other request is checked here.
class Host : public vst2host::Host {
public:
    vst2::AEffect* effect = nullptr;
    int32_t channels = 0; // each way, as the effect record gives them
    int32_t automateCalls = 0;

    explicit Host(const Plugin& plugin) {
        answerTime = true;
        timeInfo.sampleRate = 44100.0;
        timeInfo.tempo = 120.0;
        timeInfo.timeSigNumerator = 4;
        timeInfo.timeSigDenominator = 4;
        timeInfo.flags = vst2::kVstTempoValid | vst2::kVstTimeSigValid;
        instance_.emplace(plugin.entry, this);
        effect = instance_->effect();
        require(effect != nullptr, "the entry point made no instance");
        require(effect->magic == vst2::kEffectMagic, "effect magic", effect->magic);
        require(effect->dispatcher != nullptr && effect->setParameter != nullptr &&
                    effect->getParameter != nullptr && effect->processReplacing != nullptr,
                "effect record callbacks");
        require(effect->numParams > 0, "effect record without parameters", effect->numParams);
        require(effect->numInputs == plugin.channels && effect->numOutputs == plugin.channels,
                "effect record channels", effect->numInputs);
        channels = effect->numInputs;
    }

    // Event lists, parameter values and blocks come on the audio thread: these
    // calls allocate nothing.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) {
        if (opcode != vst2::effProcessEvents) {
            return instance_->dispatch(opcode, index, value, ptr, opt);
        }
        return onAudioThread("effProcessEvents allocated", opcode,
                             [&] { return instance_->dispatch(opcode, index, value, ptr, opt); });
    }
    float get(int32_t index) {
        return onAudioThread("getParameter allocated", index,
                             [&] { return effect->getParameter(effect, index); });
    }
    void set(int32_t index, float value) {
        onAudioThread("setParameter allocated", index, [&] {
            effect->setParameter(effect, index, value);
            return 0;
        });
    }
    void process(float** inputs, float** outputs, int32_t frames) {
        onAudioThread("processReplacing allocated", frames, [&] {
            instance_->process(inputs, outputs, frames);
            return 0;
        });
    }

    // Every parameter reads within 0..1 (never NaN); out-of-range indices read 0.
    void checkParameters() {
        for (int32_t i = 0; i < effect->numParams; ++i) {
            const float v = get(i);
            require(v >= 0.0f && v <= 1.0f, "getParameter outside 0..1", i);
        }
        require(get(-1) == 0.0f && get(effect->numParams) == 0.0f && get(1 << 30) == 0.0f,
                "getParameter of an invalid index is not 0");
    }

protected:
    std::optional<intptr_t> onRequest(const vst2host::Request& request) override {
        if (request.opcode == vst2::audioMasterVersion) {
            return std::nullopt;
        }
        require(request.effect != nullptr, "host request without its record", request.opcode);
        require(request.effect == effect, "host request names another record", request.opcode);
        switch (request.opcode) {
        case vst2::audioMasterAutomate:
            require(request.index >= 0 && request.index < effect->numParams,
                    "automation of an invalid index", request.index);
            require(request.opt >= 0.0f && request.opt <= 1.0f, "automation value outside 0..1",
                    request.index);
            ++automateCalls;
            return 1;
        case vst2::audioMasterProcessEvents: {
            require(request.ptr != nullptr, "MIDI output without an event list");
            const auto* events = static_cast<const vst2::VstEvents*>(request.ptr);
            require(events->numEvents >= 0 && events->numEvents <= 1024,
                    "MIDI output with an impossible count", events->numEvents);
            return 1;
        }
        default:
            return std::nullopt; // the time, and 0 for the rest
        }
    }

private:
    template <typename Call>
    static auto onAudioThread(const char* what, long detail, const Call& call) -> decltype(call()) {
        const uint64_t before = audioAllocations();
        decltype(call()) result{};
        {
            AudioCall counting;
            result = call();
        }
        require(audioAllocations() == before, what, detail);
        return result;
    }

    std::optional<vst2host::Instance> instance_; // closed on destruction, while this host answers
};

// A heap copy of exactly `size` bytes (a valid, non-null address even for 0
// bytes), so the address sanitizer sees any read past the end.
class ExactBuffer {
public:
    ExactBuffer(const void* data, size_t size) : bytes_(new uint8_t[size]), size_(size) {
        if (size > 0) {
            std::memcpy(bytes_, data, size);
        }
    }
    ~ExactBuffer() { delete[] bytes_; }
    ExactBuffer(const ExactBuffer&) = delete;
    ExactBuffer& operator=(const ExactBuffer&) = delete;

    uint8_t* data() { return bytes_; }
    size_t size() const { return size_; }

private:
    uint8_t* bytes_;
    size_t size_;
};

// ---- Host buffers ---------------------------------------------------------------

// The bound of the parameter texts (unit label, display text, name): 31
// characters and the terminating NUL.
constexpr size_t kParamTextChars = 31;

constexpr size_t kCanaryBytes = 32;
constexpr uint8_t kCanary = 0xA5;

// A text buffer with a guard zone behind the documented bound: `bound`
// characters plus the terminating NUL may be written, nothing after.
class TextBuffer {
public:
    explicit TextBuffer(size_t bound) : bound_(bound), bytes_(bound + 1 + kCanaryBytes, kCanary) {}
    char* data() { return reinterpret_cast<char*>(bytes_.data()); }

    // Bytes behind the bound untouched; a terminating NUL within the bound
    // when something was (or had to be) written.
    void check(bool mustWrite, int32_t opcode) const {
        for (size_t i = bound_ + 1; i < bytes_.size(); ++i) {
            require(bytes_[i] == kCanary, "text written past its bound", opcode);
        }
        bool terminated = false;
        bool touched = false;
        for (size_t i = 0; i <= bound_ && !terminated; ++i) {
            terminated = bytes_[i] == 0;
            touched = touched || bytes_[i] != kCanary;
        }
        require(terminated || (!mustWrite && !touched), "text not terminated within its bound",
                opcode);
    }

    bool untouched() const {
        for (uint8_t b : bytes_) {
            if (b != kCanary) {
                return false;
            }
        }
        return true;
    }

private:
    size_t bound_;
    std::vector<uint8_t> bytes_;
};

// A VstEvents list with any count and a pointer array of exactly `slots`
// entries, allocated exactly, so the address sanitizer sees a read of a slot
// that is not there. The events themselves belong to the caller.
class EventList {
public:
    EventList(int32_t count, size_t slots)
        : bytes_(new uint8_t[offsetof(vst2::VstEvents, events) + slots * sizeof(vst2::VstEvent*)]) {
        list()->numEvents = count;
        list()->reserved = 0;
    }

    vst2::VstEvents* list() { return reinterpret_cast<vst2::VstEvents*>(bytes_.get()); }
    void set(size_t slot, void* event) {
        auto** pointers =
            reinterpret_cast<vst2::VstEvent**>(bytes_.get() + offsetof(vst2::VstEvents, events));
        pointers[slot] = static_cast<vst2::VstEvent*>(event);
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
};

// ---- Audio --------------------------------------------------------------------------

// One block of at least one frame for the host's channels (the same number
// each way): every input filled from the script, channel by channel, the
// outputs separate and set to NaN, so a sample the plug-in leaves unwritten
// shows. Callers may point the outputs elsewhere (in place, crossed, null)
// before processing.
class AudioBlock {
public:
    AudioBlock(ByteReader& in, size_t frames, int32_t channels)
        : frames_(frames > 0 ? frames : 1), channels_(channels) {
        require(channels_ >= 1 && channels_ <= kMaxChannels, "channels of a block", channels_);
        for (int32_t c = 0; c < channels_; ++c) {
            in_[c].resize(frames_);
            out_[c].assign(frames_, NAN);
        }
        for (int32_t c = 0; c < channels_; ++c) {
            const uint8_t kind = in.u8();
            const float amplitude = in.pick(kAmplitudes);
            fillChannel(in, in_[c], kind, amplitude, in.u16());
        }
        for (int32_t c = 0; c < channels_; ++c) {
            for (float x : in_[c]) {
                modest_ = modest_ && std::fabs(x) <= kLoud;
            }
            inputs[c] = in_[c].data();
            outputs[c] = out_[c].data();
        }
    }
    AudioBlock(const AudioBlock&) = delete;
    AudioBlock& operator=(const AudioBlock&) = delete;

    int32_t channels() const { return channels_; }

    // Every input sample finite and not absurdly loud (read before processing,
    // which may overwrite the inputs in place).
    bool modest() const { return modest_; }

    // Every sample of every non-null output finite.
    void requireFiniteOutputs(const char* what) const {
        for (int32_t c = 0; c < channels_; ++c) {
            const float* channel = outputs[c];
            if (channel == nullptr) {
                continue;
            }
            for (size_t i = 0; i < frames_; ++i) {
                require(std::isfinite(channel[i]), what, static_cast<long>(i));
            }
        }
    }

    // The channels' buffers; those past the block's channels stay null.
    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};

private:
    size_t frames_;
    int32_t channels_;
    std::vector<float> in_[kMaxChannels];
    std::vector<float> out_[kMaxChannels];
    bool modest_ = true;
};

} // namespace quessa::fuzz
