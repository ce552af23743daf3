#include "FaultyHeap.h"

#include <cerrno>

// The C library's allocator under its own names; glibc exports these on every
// architecture, so the definitions below forward without looking anything up.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace quessa::faults {
namespace {

// Only plain stores here: this runs inside malloc.
int depth = 0; // PluginCall nesting; a HostCall sets it to 0 for its time
uint64_t counted = 0;
uint64_t refusedCount = 0;
uint64_t refuseAt = 0;
bool refuseLater = false;

// The plug-in's live allocations, packed at the front.
constexpr size_t kTracked = 8192;
void* live[kTracked];
size_t liveCount = 0;
bool liveOverflow = false;

// True when this allocation of the plug-in must fail; counts it either way.
bool refuseNext() {
    if (depth == 0) {
        return false;
    }
    ++counted;
    if (refuseAt != 0 && (counted == refuseAt || (refuseLater && counted > refuseAt))) {
        ++refusedCount;
        return true;
    }
    return false;
}

void track(void* pointer) {
    if (depth == 0 || pointer == nullptr) {
        return;
    }
    if (liveCount < kTracked) {
        live[liveCount++] = pointer;
    } else {
        liveOverflow = true;
    }
}

void untrack(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    for (size_t i = liveCount; i > 0; --i) {
        if (live[i - 1] == pointer) {
            live[i - 1] = live[--liveCount];
            return;
        }
    }
}

bool validAlignment(size_t alignment) {
    return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof(void*) == 0;
}

void* refused() {
    errno = ENOMEM;
    return nullptr;
}

} // namespace

PluginCall::PluginCall() {
    ++depth;
}
PluginCall::~PluginCall() {
    --depth;
}
HostCall::HostCall() : saved_(depth) {
    depth = 0;
}
HostCall::~HostCall() {
    depth = saved_;
}

void refuse(uint64_t nth, bool fromThenOn) {
    counted = 0;
    refusedCount = 0;
    refuseAt = nth;
    refuseLater = fromThenOn;
}

uint64_t allocationsCounted() {
    return counted;
}
uint64_t allocationsRefused() {
    return refusedCount;
}
size_t liveAllocations() {
    return liveCount;
}
bool overflowed() {
    return liveOverflow;
}

} // namespace quessa::faults

namespace heap = quessa::faults;

// Exported whatever the build's default visibility: only the definitions in the
// program's dynamic symbol table are the ones the libraries bind to. (memalign
// and posix_memalign are declared by no header included here, so without this
// they would take the hidden default and stay the program's own.)
#define QUESSA_EXPORTED __attribute__((visibility("default")))

extern "C" {

QUESSA_EXPORTED void* malloc(size_t size) noexcept {
    if (heap::refuseNext()) {
        return heap::refused();
    }
    void* p = __libc_malloc(size);
    heap::track(p);
    return p;
}

QUESSA_EXPORTED void* calloc(size_t count, size_t size) noexcept {
    if (heap::refuseNext()) {
        return heap::refused();
    }
    void* p = __libc_calloc(count, size);
    heap::track(p);
    return p;
}

// A refused realloc leaves the old block as it was, as a real failure does.
QUESSA_EXPORTED void* realloc(void* pointer, size_t size) noexcept {
    if (heap::refuseNext()) {
        return heap::refused();
    }
    void* p = __libc_realloc(pointer, size);
    if (p != nullptr || size == 0) {
        heap::untrack(pointer);
    }
    heap::track(p);
    return p;
}

QUESSA_EXPORTED void free(void* pointer) noexcept {
    heap::untrack(pointer);
    __libc_free(pointer);
}

QUESSA_EXPORTED void* memalign(size_t alignment, size_t size) noexcept {
    if (heap::refuseNext()) {
        return heap::refused();
    }
    void* p = __libc_memalign(alignment, size);
    heap::track(p);
    return p;
}

QUESSA_EXPORTED void* aligned_alloc(size_t alignment, size_t size) noexcept {
    return memalign(alignment, size);
}

QUESSA_EXPORTED int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    if (!heap::validAlignment(alignment)) {
        return EINVAL;
    }
    if (heap::refuseNext()) {
        return ENOMEM;
    }
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    heap::track(p);
    *result = p;
    return 0;
}

} // extern "C"
