// Counts heap calls made anywhere in the process while counting is on. The test
// program defines malloc, calloc, realloc, free, aligned_alloc, posix_memalign and
// memalign itself and exports them, so a plug-in library opened with dlopen binds
// its heap calls to these definitions; the library carries its own static C++
// runtime, whose operator new and delete call malloc and free, so C++ allocations
// inside the library arrive here too. The definitions hand every request on to the
// C library's allocator unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvx::testing {

struct HeapCalls {
    uint64_t allocations = 0; // malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign
    uint64_t releases = 0;    // free of a non-null pointer (realloc counts as an allocation)
    // The first few allocations: requested size and where the call came from.
    static constexpr int kRecorded = 8;
    size_t sizes[kRecorded] = {};
    const void* callers[kRecorded] = {};

    bool none() const { return allocations == 0 && releases == 0; }
    // "allocations 3, releases 1; 24 bytes from .../quessa-x86_64.so+0x1234, ..."
    std::string describe() const;
};

// Runs f with counting on and answers the heap calls it made. Not reentrant; the
// process must not allocate on other threads meanwhile.
template <typename F> HeapCalls countHeapCalls(F&& f);

void startCountingHeapCalls();
HeapCalls stopCountingHeapCalls();

template <typename F> HeapCalls countHeapCalls(F&& f) {
    startCountingHeapCalls();
    f();
    return stopCountingHeapCalls();
}

} // namespace qvx::testing
