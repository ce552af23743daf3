// A heap that can say no: the one the project's test and fuzz host processes give the plug-ins
// they load (the fault injection test, the fuzz targets' plain replay). The program defines malloc,
// calloc, realloc, free, aligned_alloc, posix_memalign and memalign itself and exports them, so a
// plug-in library opened with dlopen binds its heap calls (and those of its own C++ runtime) to
// these definitions. They hand every request on to the C library's allocator, except that while the
// program is inside a call into the plug-in they count the allocations and can refuse one of them,
// or every one from it on, as a machine that has run out of memory would.
//
// Single-threaded use only: the program calls the plug-in from one thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quessa::faults {

// Allocations are the plug-in's while a PluginCall exists (nested calls count
// once); a HostCall inside it (the plug-in calling its host back) is not.
class PluginCall {
public:
    PluginCall();
    ~PluginCall();
    PluginCall(const PluginCall&) = delete;
    PluginCall& operator=(const PluginCall&) = delete;
};

class HostCall {
public:
    HostCall();
    ~HostCall();
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

private:
    int saved_;
};

// Counts the plug-in's allocations from zero and refuses the nth of them (1 is
// the first; 0 refuses none). With `fromThenOn` every later one is refused too.
void refuse(uint64_t nth, bool fromThenOn);
// The plug-in's allocations since the last refuse(), and how many were refused.
uint64_t allocationsCounted();
uint64_t allocationsRefused();

// Allocations the plug-in made (in any call) that have not been freed yet;
// false from overflowed() when there were too many to keep track of.
size_t liveAllocations();
bool overflowed();

} // namespace quessa::faults
