// The C++ runtime of a plug-in library: memory, the pure-virtual trap, the
// standard library's failure hooks and the string instantiation the plug-in
// code uses.
//
// A plug-in library links no C++ runtime at all (no libstdc++, no unwinder):
// the code in it is compiled without exceptions and run-time type
// information, so it needs no more than this file. That keeps the library free
// of the runtime's glibc requirements (its thread-start and unwinder hooks
// need glibc 2.32 and 2.35) and of any GLIBCXX_, CXXABI_ or GCC_ symbol
// version, and it loads on every glibc since 2.27.
//
// Everything here is hidden: the library still exports only its entry point,
// and a host's own C++ runtime is never replaced.
//
// Allocation, and what a refused allocation does:
// - The non-throwing forms (new (std::nothrow), plain and over-aligned, single
//   and array) answer null when the C library refuses the memory. The compiler
//   checks their result and constructs nothing then; the entry points build the
//   instance with them and answer null (VSTPluginMain) or NULL (instantiate),
//   freeing what they built before.
// - The throwing forms (plain new, and what the standard containers and
//   strings call) cannot report a refusal: this code has no exceptions to
//   throw, and a null result would be used as an object. They end the process
//   (abort), as the standard library's own code does when it is built without
//   exceptions. A refused allocation must therefore never reach them: code a
//   host calls into allocates only with the non-throwing forms, or not at all.
//   The fault injection test (tests/faults) refuses every allocation of every
//   host action in turn and names the actions where one still ends the process.
// - Size 0 asks for 1 byte, so a successful allocation is never null.
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

namespace {

[[noreturn]] void fail() noexcept {
    std::abort();
}

void* allocate(std::size_t size) noexcept {
    return std::malloc(size != 0 ? size : 1);
}

void* allocateOrFail(std::size_t size) noexcept {
    void* p = allocate(size);
    if (p == nullptr) {
        fail();
    }
    return p;
}

// Objects aligned beyond what malloc guarantees (vector state on 32-bit ARM, where malloc
// gives 8 bytes). posix_memalign wants a power of two of at least a pointer's size.
void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*)) {
        align = sizeof(void*);
    }
    void* p = nullptr;
    if (posix_memalign(&p, align, size != 0 ? size : 1) != 0) {
        return nullptr;
    }
    return p;
}

void* allocateAlignedOrFail(std::size_t size, std::align_val_t alignment) noexcept {
    void* p = allocateAligned(size, alignment);
    if (p == nullptr) {
        fail();
    }
    return p;
}

} // namespace

void* operator new(std::size_t size) {
    return allocateOrFail(size);
}

void* operator new[](std::size_t size) {
    return allocateOrFail(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAlignedOrFail(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAlignedOrFail(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

// A call through a vtable slot of an abstract class: a programming error.
extern "C" void __cxa_pure_virtual() {
    fail();
}

// The tag of the non-throwing allocations, and where the standard containers and strings would
// throw (a size beyond their maximum, an index out of range): nothing in the plug-in asks for that.
namespace std {

const nothrow_t nothrow{};

void __throw_bad_alloc() {
    fail();
}

void __throw_bad_array_new_length() {
    fail();
}

void __throw_length_error(const char*) {
    fail();
}

void __throw_logic_error(const char*) {
    fail();
}

void __throw_out_of_range(const char*) {
    fail();
}

void __throw_out_of_range_fmt(const char*, ...) {
    fail();
}

void __throw_invalid_argument(const char*) {
    fail();
}

} // namespace std

// The standard library declares std::string's members as instantiated in
// libstdc++; the plug-in library carries its own copy.
template class std::basic_string<char>;
