// Fuzz target: event lists handed over before audio blocks (effProcessEvents).
//
// After a sample rate from a short list and a switch-on, each step is one of:
// an event list into effProcessEvents, an audio block of 1 to 8192 frames, or a
// suspend and resume (which drops the events not yet processed). Event lists
// have any count: 0 to a few thousand with exactly that many pointer slots,
// negative counts with none, and counts up to INT32_MAX with only as many
// slots as the plug-in may read before its MIDI input list is full. Each slot
// is null or points at an event of any type, byteSize and deltaFrames; a MIDI
// event is a complete 32-byte record, any other event only its 8-byte head
// (type and byteSize), all allocated exactly, so the address sanitizer sees
// any read past what the host handed over.
//
// After every step: effProcessEvents answers 1, every parameter reads within
// 0..1, and a block's samples are finite whenever every sample that went in
// since the last reset was finite and not absurdly loud. The frames per input
// are bounded, so a run stays quick. Every input goes to Quessa and then to
// Quessa Mono.
#include "FuzzSupport.h"

#include <algorithm>

namespace quessa::fuzz {
namespace {

constexpr int32_t kMaxSteps = 96;
constexpr int64_t kMaxFramesPerInput = 16384;
constexpr int32_t kMaxBlock = 8192;
// The plug-in keeps at most this many MIDI events for the next block.
constexpr int32_t kMidiListSize = 1024;
constexpr size_t kEventHeadBytes = 8;

const float kSampleRates[] = {44100.0f, 48000.0f, 96000.0f, 8000.0f, 192000.0f, 22050.0f};

const int32_t kBlockSizes[] = {1,   2,   3,   7,   8,   16,   39,   40,   41,   64,   127,  128,
                               129, 256, 511, 512, 513, 1024, 2048, 4095, 4096, 4097, 8191, 8192};

const int32_t kCounts[] = {0, -1, -2, -1000, INT32_MIN, 1023, 1024, 1025, 2047, 4096};
// Counts far beyond the slots a host really handed over.
const int32_t kLyingCounts[] = {INT32_MAX, 1 << 30, 70000, 1026};

const int32_t kTypes[] = {vst2::kVstSysExType, 0, 2, 3, 4, 5, -1, INT32_MIN, INT32_MAX, 0x101};
const int32_t kByteSizes[] = {32, 24, 0, -1, 8, 48, 1 << 20, INT32_MAX, INT32_MIN};
const int32_t kOffsets[] = {0,   1,    -1,   -5,   39,   40,        511,       512,
                            513, 4095, 8191, 8192, 8193, INT32_MAX, INT32_MIN, -8192};

// One event in memory of exactly the size the host vouches for.
struct Event {
    std::unique_ptr<uint8_t[]> bytes;
    bool midi = false;
};

class EventSession {
public:
    EventSession(const uint8_t* data, size_t size, const Plugin& plugin)
        : host_(plugin), in_(data, size) {
        host_.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, in_.pick(kSampleRates));
        host_.dispatch(vst2::effSetBlockSize, 0, in_.pick(kBlockSizes));
        host_.dispatch(vst2::effMainsChanged, 0, 1);
    }

    void run() {
        for (int32_t step = 0; step < kMaxSteps && !in_.empty(); ++step) {
            const uint8_t kind = in_.u8() % 8;
            if (kind < 4) {
                eventsStep();
            } else if (kind < 7) {
                blockStep();
            } else {
                host_.dispatch(vst2::effMainsChanged, 0, 0);
                host_.dispatch(vst2::effMainsChanged, 0, 1);
                pendingMidi_ = 0;
                tainted_ = false;
            }
            host_.checkParameters();
        }
        // The session always ends with a block, so the last list is processed.
        processBlock(64);
    }

private:
    Event makeEvent(bool midi) {
        Event event;
        const int32_t type =
            midi ? vst2::kVstMidiType
                 : (in_.u8() < 224 ? in_.pick(kTypes) : static_cast<int32_t>(in_.u32()));
        event.midi = type == vst2::kVstMidiType;
        const int32_t byteSize =
            in_.u8() < 224 ? in_.pick(kByteSizes) : static_cast<int32_t>(in_.u32());
        if (!event.midi) {
            event.bytes.reset(new uint8_t[kEventHeadBytes]);
            std::memcpy(event.bytes.get(), &type, sizeof type);
            std::memcpy(event.bytes.get() + 4, &byteSize, sizeof byteSize);
            return event;
        }
        vst2::VstMidiEvent midiEvent{};
        midiEvent.type = type;
        midiEvent.byteSize = byteSize;
        const uint8_t b = in_.u8();
        midiEvent.deltaFrames =
            b < 128 ? static_cast<int32_t>(in_.u16() % 8200) - 8 : in_.pick(kOffsets);
        midiEvent.flags = in_.u8();
        midiEvent.noteLength = static_cast<int32_t>(in_.u16());
        midiEvent.noteOffset = static_cast<int32_t>(in_.u16());
        for (char& byte : midiEvent.midiData) {
            byte = static_cast<char>(in_.u8());
        }
        midiEvent.detune = static_cast<char>(in_.u8());
        midiEvent.noteOffVelocity = static_cast<char>(in_.u8());
        event.bytes.reset(new uint8_t[sizeof midiEvent]);
        std::memcpy(event.bytes.get(), &midiEvent, sizeof midiEvent);
        return event;
    }

    void eventsStep() {
        const uint8_t mode = in_.u8();
        if (mode % 32 == 0) {
            require(host_.dispatch(vst2::effProcessEvents) == 1, "effProcessEvents answer");
            return;
        }
        // A few distinct events; the slots point at them, most often at MIDI.
        std::vector<Event> pool;
        const size_t poolSize = 1 + in_.u8() % 12;
        pool.push_back(makeEvent(true));
        while (pool.size() < poolSize) {
            pool.push_back(makeEvent(in_.u8() < 160));
        }
        std::vector<size_t> midiEvents;
        std::vector<size_t> otherEvents;
        for (size_t i = 0; i < pool.size(); ++i) {
            (pool[i].midi ? midiEvents : otherEvents).push_back(i);
        }

        if (mode >= 224) {
            return lyingStep(pool, midiEvents, otherEvents);
        }
        const int32_t count = mode < 160 ? static_cast<int32_t>(mode % 40) : in_.pick(kCounts);
        const size_t slots = count > 0 ? static_cast<size_t>(count) : 0;
        EventList list(count, slots);
        int32_t midiCount = 0;
        for (size_t i = 0; i < slots; ++i) {
            const uint8_t b = in_.u8();
            if (b == 255) {
                list.set(i, nullptr);
                continue;
            }
            const Event& event = pool[b % pool.size()];
            list.set(i, event.bytes.get());
            midiCount += event.midi ? 1 : 0;
        }
        require(host_.dispatch(vst2::effProcessEvents, 0, 0, list.list()) == 1,
                "effProcessEvents answer");
        pendingMidi_ = std::min(kMidiListSize, pendingMidi_ + midiCount);
    }

    // A count far above the slots handed over: the plug-in fills its MIDI input
    // list and must stop at the next MIDI event, the last slot there is.
    void lyingStep(const std::vector<Event>& pool, const std::vector<size_t>& midiEvents,
                   const std::vector<size_t>& otherEvents) {
        const int32_t count = in_.pick(kLyingCounts);
        std::vector<void*> slots;
        const int32_t room = kMidiListSize - pendingMidi_;
        for (int32_t stored = 0; stored < room;) {
            const uint8_t b = in_.u8();
            if (b >= 240 && slots.size() < static_cast<size_t>(room) + 256) {
                // A null slot or an event the plug-in does not take, in between.
                slots.push_back(b == 255 || otherEvents.empty()
                                    ? nullptr
                                    : pool[otherEvents[b % otherEvents.size()]].bytes.get());
                continue;
            }
            slots.push_back(pool[midiEvents[b % midiEvents.size()]].bytes.get());
            ++stored;
        }
        slots.push_back(pool[midiEvents[in_.u8() % midiEvents.size()]].bytes.get());
        if (static_cast<size_t>(count) < slots.size()) {
            return; // the count would not lie
        }
        EventList list(count, slots.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            list.set(i, slots[i]);
        }
        require(host_.dispatch(vst2::effProcessEvents, 0, 0, list.list()) == 1,
                "effProcessEvents answer");
        pendingMidi_ = kMidiListSize;
    }

    void blockStep() {
        const uint8_t b = in_.u8();
        processBlock(b < 192 ? in_.pick(kBlockSizes)
                             : static_cast<int32_t>(in_.u16() % kMaxBlock) + 1);
    }

    void processBlock(int32_t frames) {
        if (framesLeft_ <= 0) {
            return;
        }
        frames = static_cast<int32_t>(std::min<int64_t>(frames, framesLeft_));
        framesLeft_ -= frames;
        AudioBlock block(in_, static_cast<size_t>(frames), host_.channels);
        if (in_.u8() % 4 == 0) { // in place
            for (int32_t c = 0; c < block.channels(); ++c) {
                block.outputs[c] = block.inputs[c];
            }
        }
        host_.process(block.inputs, block.outputs, frames);
        pendingMidi_ = 0;
        tainted_ = tainted_ || !block.modest();
        if (!tainted_) {
            block.requireFiniteOutputs("output not finite from finite input");
        }
    }

    Host host_;
    ByteReader in_;
    int32_t pendingMidi_ = 0; // MIDI events the plug-in holds for the next block
    bool tainted_ = false;
    int64_t framesLeft_ = kMaxFramesPerInput;
};

} // namespace
} // namespace quessa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const quessa::fuzz::Plugin& plugin : quessa::fuzz::kPlugins) { // Quessa, Quessa Mono
        quessa::fuzz::EventSession session(data, size, plugin);
        session.run();
    }
    return 0;
}
