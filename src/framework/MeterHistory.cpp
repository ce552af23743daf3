// The meters' history: appends on the audio thread, lock-free copies on another.
#include "framework/MeterHistory.h"

namespace qvx {

namespace {

// Readings equal to the newest must cover the span by this much more before the picture counts
// as at rest: the picture sums the same seconds in another order.
constexpr float kRestMargin = 0.05f;
constexpr float kLongestReading = 1.0e6f;

bool sameValues(const MeterReading& a, const MeterReading& b) {
    return a.gainReduction == b.gainReduction && a.detector == b.detector &&
           a.threshold == b.threshold;
}

} // namespace

bool MeterHistory::append(const MeterReading& reading) {
    MeterReading r = reading;
    // A NaN or negative time covers nothing; an absurd one is cut, so sums stay finite.
    if (!(r.seconds > 0.0f)) {
        r.seconds = 0.0f;
    } else if (r.seconds > kLongestReading) {
        r.seconds = kLongestReading;
    }
    const bool same = any && sameValues(r, last);
    const float coveredBefore = same ? steadySeconds : 0.0f;
    steadySeconds = same ? steadySeconds + r.seconds : r.seconds;
    last = r;
    any = true;

    const uint32_t n = finished.load(std::memory_order_relaxed); // this thread writes it
    started.store(n + 1, std::memory_order_relaxed);
    Slot& slot = slots[n % kCapacity];
    slot.gainReduction.store(r.gainReduction, std::memory_order_release);
    slot.detector.store(r.detector, std::memory_order_release);
    slot.threshold.store(r.threshold, std::memory_order_release);
    slot.seconds.store(r.seconds, std::memory_order_release);
    finished.store(n + 1, std::memory_order_release);

    return !(same && coveredBefore >= kSpanSeconds + kRestMargin);
}

uint32_t MeterHistory::copyNewest(MeterReading* out, uint32_t capacity) const {
    if (out == nullptr) {
        return 0;
    }
    const uint32_t end = finished.load(std::memory_order_acquire);
    uint32_t count = end < kCapacity ? end : kCapacity;
    count = count < capacity ? count : capacity;
    const uint32_t first = end - count;
    for (uint32_t j = 0; j < count; ++j) {
        const Slot& slot = slots[(first + j) % kCapacity];
        out[j].gainReduction = slot.gainReduction.load(std::memory_order_acquire);
        out[j].detector = slot.detector.load(std::memory_order_acquire);
        out[j].threshold = slot.threshold.load(std::memory_order_acquire);
        out[j].seconds = slot.seconds.load(std::memory_order_acquire);
    }
    // Reading i's slot is rewritten by reading i + kCapacity, which began once `started` passed
    // i + kCapacity: the copies of the first `stale` readings (first + j for j < ahead + count -
    // kCapacity) may be torn. count is at most kCapacity.
    const uint32_t ahead = started.load(std::memory_order_relaxed) - end;
    const uint32_t room = kCapacity - count;
    const uint32_t stale = ahead > room ? (ahead - room < count ? ahead - room : count) : 0;
    for (uint32_t j = stale; j < count; ++j) {
        out[j - stale] = out[j];
    }
    return count - stale;
}

} // namespace qvx
