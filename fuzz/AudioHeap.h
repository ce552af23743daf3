// Counting the allocations of the calls a host makes on its audio thread, for the fuzz
// targets that link an edition's adapter directly: with the sanitizer's allocator hooks
// where a sanitizer brings its allocator (QUESSA_FUZZ_SANITIZER_HEAP), else with the
// program's own allocator functions of hosts/heap, which count and refuse nothing.
// Include from one source file of a program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(QUESSA_FUZZ_SANITIZER_HEAP)
#include <sanitizer/allocator_interface.h>

namespace {
thread_local bool counting = false;
std::atomic<uint64_t> counted{0};

void onAllocation(const volatile void*, size_t) {
    if (counting) {
        counted.fetch_add(1, std::memory_order_relaxed);
    }
}
void onRelease(const volatile void*) {}

[[maybe_unused]] const int kHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(&onAllocation, &onRelease);
} // namespace

namespace quessa::fuzz {
class AudioCall {
public:
    AudioCall() { counting = true; }
    ~AudioCall() { counting = false; }
};
inline uint64_t audioAllocations() {
    return counted.load(std::memory_order_relaxed);
}
} // namespace quessa::fuzz
#else
#include "heap/FaultyHeap.h"

namespace quessa::fuzz {
// The program's own malloc counts while a PluginCall exists and refuses nothing.
using AudioCall = faults::PluginCall;
inline uint64_t audioAllocations() {
    return faults::allocationsCounted();
}
} // namespace quessa::fuzz
#endif
