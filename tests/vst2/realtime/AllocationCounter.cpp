#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>

// The C library's allocator under its own names; glibc exports these on every
// architecture, so the definitions below forward without looking anything up (a
// dlsym lookup could itself allocate while the first malloc is being resolved).
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace qvx::testing {
namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> releases{0};
size_t recordedSizes[HeapCalls::kRecorded];
const void* recordedCallers[HeapCalls::kRecorded];

// Only plain stores and atomics here: this runs inside malloc.
void noteAllocation(size_t size, const void* caller) {
    if (!counting.load(std::memory_order_relaxed)) {
        return;
    }
    const uint64_t n = allocations.fetch_add(1, std::memory_order_relaxed);
    if (n < HeapCalls::kRecorded) {
        recordedSizes[n] = size;
        recordedCallers[n] = caller;
    }
}

void noteRelease(void* pointer) {
    if (pointer != nullptr && counting.load(std::memory_order_relaxed)) {
        releases.fetch_add(1, std::memory_order_relaxed);
    }
}

bool validAlignment(size_t alignment) {
    return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof(void*) == 0;
}

} // namespace

void startCountingHeapCalls() {
    allocations.store(0);
    releases.store(0);
    counting.store(true);
}

HeapCalls stopCountingHeapCalls() {
    counting.store(false);
    HeapCalls calls;
    calls.allocations = allocations.load();
    calls.releases = releases.load();
    for (int i = 0; i < HeapCalls::kRecorded && static_cast<uint64_t>(i) < calls.allocations; ++i) {
        calls.sizes[i] = recordedSizes[i];
        calls.callers[i] = recordedCallers[i];
    }
    return calls;
}

std::string HeapCalls::describe() const {
    std::string text =
        "allocations " + std::to_string(allocations) + ", releases " + std::to_string(releases);
    for (int i = 0; i < kRecorded && static_cast<uint64_t>(i) < allocations; ++i) {
        Dl_info info{};
        char line[256];
        if (dladdr(callers[i], &info) != 0 && info.dli_fname != nullptr) {
            std::snprintf(line, sizeof line, "%s %zu bytes from %s+%#zx", i == 0 ? ";" : ",",
                          sizes[i], info.dli_fname,
                          static_cast<size_t>(static_cast<const char*>(callers[i]) -
                                              static_cast<const char*>(info.dli_fbase)));
        } else {
            std::snprintf(line, sizeof line, "%s %zu bytes from %p", i == 0 ? ";" : ",", sizes[i],
                          callers[i]);
        }
        text += line;
    }
    return text;
}

} // namespace qvx::testing

using qvx::testing::noteAllocation;
using qvx::testing::noteRelease;

// The exported definitions. The return address names the caller: inside the
// library's operator new it is that operator, whose offset addr2line resolves.
// Each is marked for export: the project builds with hidden visibility, which
// kept memalign and posix_memalign (the library's aligned operator new on
// 32-bit ARM, where malloc gives 8 bytes) out of the dynamic symbol table, so
// the counter never saw them.
#define QUESSA_EXPORTED __attribute__((visibility("default")))

extern "C" {

QUESSA_EXPORTED void* malloc(size_t size) noexcept {
    noteAllocation(size, __builtin_return_address(0));
    return __libc_malloc(size);
}

QUESSA_EXPORTED void* calloc(size_t count, size_t size) noexcept {
    noteAllocation(count * size, __builtin_return_address(0));
    return __libc_calloc(count, size);
}

QUESSA_EXPORTED void* realloc(void* pointer, size_t size) noexcept {
    noteAllocation(size, __builtin_return_address(0));
    return __libc_realloc(pointer, size);
}

QUESSA_EXPORTED void free(void* pointer) noexcept {
    noteRelease(pointer);
    __libc_free(pointer);
}

QUESSA_EXPORTED void* memalign(size_t alignment, size_t size) noexcept {
    noteAllocation(size, __builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

QUESSA_EXPORTED void* aligned_alloc(size_t alignment, size_t size) noexcept {
    noteAllocation(size, __builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

QUESSA_EXPORTED int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    noteAllocation(size, __builtin_return_address(0));
    if (!qvx::testing::validAlignment(alignment)) {
        return EINVAL;
    }
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *result = pointer;
    return 0;
}

} // extern "C"
