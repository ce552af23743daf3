// What every object of this host answers as a VST 3 unknown, and the hook its functions run
// under. The host's objects are members of the host's own classes: they hand out no other
// interface and count no references, and the host keeps them alive while the plug-in may
// call them.
#pragma once

#include <travesty/base.h>

#include <cstdint>

namespace vst3host {

// query_interface: no interface beyond the object's own.
v3_result V3_API noInterface(void* self, const v3_tuid iid, void** object);
// ref and unref: a count that never ends the object.
uint32_t V3_API fixedReference(void* self);

// The part of a host object the plug-in sees: a pointer to the function table (the unknown's
// functions, then the interface's), as the interface asks, followed by the object it belongs
// to. The table's functions find their owner through of().
template <class Owner, class Interface> struct Face {
    struct Table {
        v3_funknown unknown;
        Interface functions;
    };
    const Table* table;
    Owner* owner;

    static Owner& of(void* self) { return *static_cast<Face*>(self)->owner; }
};

// The default hook: nothing. Every function the plug-in calls on a host object holds one
// Guard while it runs, so a program that watches the plug-in's calls (the fault injection
// test counts their allocations) can pass a type that marks the time as the host's.
struct NoGuard {};

} // namespace vst3host
