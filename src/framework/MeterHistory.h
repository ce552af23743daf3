// The meters' readings of the last seconds of audio, kept for a picture drawn on another
// thread: a fixed ring the audio thread appends to and a GUI thread copies without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvx {

// One reading of the meters in their parameters' plain units, with the audio time it covers.
struct MeterReading {
    float gainReduction = 0.0f;
    float detector = 0.0f;
    float threshold = 0.0f;
    float seconds = 0.0f; // audio time since the reading before, 0 .. 1e6
};

// A single-producer ring of readings. The audio thread appends; any one other thread copies
// the newest readings at any time. Every field is an atomic: a copy that races an append
// reads whole values, and the counters tell which slots were overwritten while it copied.
class MeterHistory {
public:
    // Readings the ring holds: well over the span at the shortest reading interval (151).
    static constexpr uint32_t kCapacity = 256;
    // Audio time a picture shows, newest at the right.
    static constexpr float kSpanSeconds = 6.0f;

    // Appends a reading. Audio thread: a few stores, no lock. True when the picture of the last
    // kSpanSeconds changed with it; false once readings equal to this one already covered the
    // whole span (with a small margin against rounding), so a picture at rest is drawn once.
    bool append(const MeterReading& reading);

    // Copies up to `capacity` of the newest readings, oldest first, into `out` and answers
    // their count. Any one thread besides the audio thread, no lock; readings the audio thread
    // overwrote during the copy are left out.
    uint32_t copyNewest(MeterReading* out, uint32_t capacity) const;

private:
    struct Slot {
        std::atomic<float> gainReduction{0.0f};
        std::atomic<float> detector{0.0f};
        std::atomic<float> threshold{0.0f};
        std::atomic<float> seconds{0.0f};
    };

    Slot slots[kCapacity];
    // Readings whose writing began, and readings complete. A slot's stores are releases after
    // `started` was raised, so a copy that saw any of them sees the raised count afterwards.
    std::atomic<uint32_t> started{0};
    std::atomic<uint32_t> finished{0};
    // Audio thread only: the last reading and the audio time the readings equal to it cover.
    MeterReading last;
    float steadySeconds = 0.0f;
    bool any = false;
};

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "the history's cells must be lock-free");

} // namespace qvx
