// The host's side of the VST 3 calls of the fault injection test: a stream over bytes in
// memory and the parameter changes of one block. Their functions run as HostCalls, so what
// the host allocates (the stream growing) is never counted as the plug-in's.
#pragma once

#include "FaultyHeap.h"

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/bstream.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace quessa::faults {

// Refuses every interface asked for and nulls the result, so the plug-in gets nothing from these
// objects beyond the functions in their tables.
inline v3_result V3_API hostQuery(void*, const v3_tuid, void** object) {
    *object = nullptr;
    return V3_NO_INTERFACE;
}
// A constant count: add and release change nothing, and the C++ owner alone decides the lifetime.
// The object must outlive the plug-in's use of it.
inline uint32_t V3_API hostRef(void*) {
    return 1;
}

// A stream over bytes the host holds: get_state writes, set_state reads.
class FaultStream {
public:
    FaultStream() = default;
    explicit FaultStream(std::string content) : bytes(std::move(content)) {}
    // self_ holds a pointer to this object, so a copied handle would still lead to the original.
    FaultStream(const FaultStream&) = delete;
    FaultStream& operator=(const FaultStream&) = delete;
    // A VST 3 object is a pointer to a pointer to its function table. self_ begins with that table
    // pointer, so its address serves as the handle.
    v3_bstream** get() { return reinterpret_cast<v3_bstream**>(&self_); }

    std::string bytes;
    size_t position = 0;

private:
    struct Table {
        v3_funknown unknown;
        v3_bstream stream;
    };
    // Turns the handle the plug-in passes back into the C++ object; self must come from get().
    static FaultStream& of(void* self) { return *static_cast<Self*>(self)->owner; }
    static v3_result V3_API read(void* self, void* buffer, int32_t size, int32_t* done) {
        HostCall host;
        FaultStream& s = of(self);
        // Clamped because seek accepts a position past the end; the unsigned subtraction would
        // otherwise wrap to a huge count.
        const size_t left = s.bytes.size() - std::min(s.position, s.bytes.size());
        // A short read still returns V3_OK, and only done tells. With 10 bytes, position 4 and
        // size 20, n is 6.
        const size_t n = std::min(static_cast<size_t>(size < 0 ? 0 : size), left);
        if (n > 0) {
            std::memcpy(buffer, s.bytes.data() + s.position, n);
        }
        s.position += n;
        if (done != nullptr) {
            *done = static_cast<int32_t>(n);
        }
        return V3_OK;
    }
    static v3_result V3_API write(void* self, void* buffer, int32_t size, int32_t* done) {
        HostCall host;
        FaultStream& s = of(self);
        const size_t n = static_cast<size_t>(size < 0 ? 0 : size);
        // replace trims the count to the bytes that are left, so a write overwrites first and then
        // appends: 5 bytes at position 4 of 6 make the stream 9 long.
        s.bytes.replace(std::min(s.position, s.bytes.size()), n, static_cast<const char*>(buffer),
                        n);
        s.position += n;
        if (done != nullptr) {
            *done = static_cast<int32_t>(n);
        }
        return V3_OK;
    }
    static v3_result V3_API seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
        HostCall host;
        FaultStream& s = of(self);
        // A mode other than the first two counts from the end: 10 bytes and pos -4 lead to
        // position 6.
        const int64_t base = mode == V3_SEEK_SET   ? 0
                             : mode == V3_SEEK_CUR ? static_cast<int64_t>(s.position)
                                                   : static_cast<int64_t>(s.bytes.size());
        // Rejected before anything is stored, so a failed seek leaves the position where it was.
        if (base + pos < 0) {
            return V3_INVALID_ARG;
        }
        s.position = static_cast<size_t>(base + pos);
        if (result != nullptr) {
            *result = static_cast<int64_t>(s.position);
        }
        return V3_OK;
    }
    static v3_result V3_API tell(void* self, int64_t* pos) {
        HostCall host;
        *pos = static_cast<int64_t>(of(self).position);
        return V3_OK;
    }
    // The entries are matched by place, so their order must follow the interface's declaration,
    // with the three v3_funknown functions first.
    static constexpr Table kTable = {{&hostQuery, &hostRef, &hostRef},
                                     {&read, &write, &seek, &tell}};
    struct Self {
        // Must stay the first member, since the plug-in reads the table pointer from the handle's
        // own address.
        const Table* table;
        FaultStream* owner;
    } self_{&kTable, this};
};

// One block's parameter changes, input or output: one point per parameter, fixed storage.
class FaultChanges {
public:
    // Once this many parameters are in use, set drops a new one and addParamData returns null;
    // nothing grows.
    static constexpr int32_t kMaxQueues = 32;

    // The slots keep their old contents, but lookups stop at count_ and a reused slot gets a new
    // id and point count.
    void clear() { count_ = 0; }
    // Sets (or adds) the parameter's one point.
    void set(v3_param_id id, double value) {
        Queue* q = find(id);
        if (q == nullptr && count_ < kMaxQueues) {
            q = &queues_[count_++];
            q->id = id;
        }
        if (q != nullptr) {
            q->value = value;
            q->points = 1;
        }
    }
    // "id=value " for every point, in the order the plug-in wrote them.
    std::string written() const {
        std::string text;
        for (int32_t i = 0; i < count_; ++i) {
            char item[48];
            // A queue that was added but never given a point prints as -1. A parameter written
            // twice keeps its first place and shows its last value.
            std::snprintf(item, sizeof item, "%u=%.9g ", static_cast<unsigned>(queues_[i].id),
                          queues_[i].points > 0 ? queues_[i].value : -1.0);
            text += item;
        }
        return text;
    }
    v3_param_changes** get() { return reinterpret_cast<v3_param_changes**>(&self_); }

private:
    // Each queue carries its own handle, because the plug-in receives it as a separate object. The
    // owner pointers are set at construction, so use a FaultChanges where it was built and do not
    // copy it.
    struct Queue {
        struct Self {
            const void* table;
            Queue* owner;
        } self{&kQueueTable, this};
        v3_param_id id = 0;
        int32_t points = 0;
        double value = 0.0;
    };
    struct QueueTable {
        v3_funknown unknown;
        v3_param_value_queue queue;
    };
    struct ChangesTable {
        v3_funknown unknown;
        v3_param_changes changes;
    };
    Queue* find(v3_param_id id) {
        for (int32_t i = 0; i < count_; ++i) {
            if (queues_[i].id == id) {
                return &queues_[i];
            }
        }
        return nullptr;
    }
    static Queue& queueOf(void* self) { return *static_cast<Queue::Self*>(self)->owner; }
    static FaultChanges& of(void* self) { return *static_cast<Self*>(self)->owner; }

    // The plain getters open no HostCall: they only read fields and allocate nothing. One that
    // begins to allocate needs it.
    static v3_param_id V3_API paramId(void* self) { return queueOf(self).id; }
    static int32_t V3_API pointCount(void* self) { return queueOf(self).points; }
    static v3_result V3_API point(void* self, int32_t index, int32_t* offset, double* value) {
        HostCall host;
        const Queue& q = queueOf(self);
        // points is 0 or 1, so index 0 is the only one that can succeed; on failure the outputs
        // stay untouched.
        if (index < 0 || index >= q.points) {
            return V3_FALSE;
        }
        *offset = 0;
        *value = q.value;
        return V3_OK;
    }
    // The sample offset is ignored: points of 0.2 and then 0.7 leave a single 0.7, read back at
    // offset 0.
    static v3_result V3_API addPoint(void* self, int32_t, double value, int32_t* index) {
        HostCall host;
        Queue& q = queueOf(self);
        q.value = value; // the last point of the block stands for it
        q.points = 1;
        *index = 0;
        return V3_OK;
    }
    static int32_t V3_API paramCount(void* self) { return of(self).count_; }
    static v3_param_value_queue** V3_API paramData(void* self, int32_t index) {
        FaultChanges& c = of(self);
        if (index < 0 || index >= c.count_) {
            return nullptr;
        }
        return reinterpret_cast<v3_param_value_queue**>(&c.queues_[index].self);
    }
    static v3_param_value_queue** V3_API addParamData(void* self, v3_param_id* id, int32_t* index) {
        HostCall host;
        FaultChanges& c = of(self);
        // Asking again for the same id returns its existing queue with its point intact; a new
        // queue stays empty until addPoint.
        Queue* q = c.find(*id);
        if (q == nullptr && c.count_ < kMaxQueues) {
            q = &c.queues_[c.count_++];
            q->id = *id;
            q->points = 0;
        }
        if (q == nullptr) {
            return nullptr;
        }
        *index = static_cast<int32_t>(q - c.queues_);
        // Hands out the address of the queue's own handle, which queueOf later turns back into the
        // Queue.
        return reinterpret_cast<v3_param_value_queue**>(&q->self);
    }

    static constexpr QueueTable kQueueTable = {{&hostQuery, &hostRef, &hostRef},
                                               {&paramId, &pointCount, &point, &addPoint}};
    static constexpr ChangesTable kTable = {{&hostQuery, &hostRef, &hostRef},
                                            {&paramCount, &paramData, &addParamData}};
    Queue queues_[kMaxQueues];
    int32_t count_ = 0;
    struct Self {
        const ChangesTable* table;
        FaultChanges* owner;
    } self_{&kTable, this};
};

} // namespace quessa::faults
