// The parameter changes of one block, input or output: the host's IParameterChanges and its
// IParamValueQueues, in fixed storage, so that handing them over and taking the plug-in's
// changes allocates nothing.
#pragma once

#include "vst3/Unknown.h"

#include <travesty/audio_processor.h>

#include <cstdint>

namespace vst3host {

// One parameter's points in one block.
template <class Guard = NoGuard> class BasicQueue {
public:
    static constexpr int32_t kMaxPoints = 16;

    BasicQueue() = default;
    BasicQueue(const BasicQueue&) = delete;
    BasicQueue& operator=(const BasicQueue&) = delete;

    v3_param_value_queue** get() { return reinterpret_cast<v3_param_value_queue**>(&self_); }

    v3_param_id id = 0;
    int32_t count = 0;
    int32_t offsets[kMaxPoints] = {};
    double values[kMaxPoints] = {};

private:
    using Self = Face<BasicQueue, v3_param_value_queue>;
    static BasicQueue& of(void* self) { return Self::of(self); }

    static v3_param_id V3_API paramId(void* self) {
        [[maybe_unused]] Guard guard;
        return of(self).id;
    }
    static int32_t V3_API pointCount(void* self) {
        [[maybe_unused]] Guard guard;
        return of(self).count;
    }
    static v3_result V3_API point(void* self, int32_t index, int32_t* offset, double* value) {
        [[maybe_unused]] Guard guard;
        const BasicQueue& q = of(self);
        if (index < 0 || index >= q.count || offset == nullptr || value == nullptr) {
            return V3_INVALID_ARG;
        }
        *offset = q.offsets[index];
        *value = q.values[index];
        return V3_OK;
    }
    static v3_result V3_API addPoint(void* self, int32_t offset, double value, int32_t* index) {
        [[maybe_unused]] Guard guard;
        BasicQueue& q = of(self);
        if (q.count == kMaxPoints) {
            return V3_FALSE;
        }
        q.offsets[q.count] = offset;
        q.values[q.count] = value;
        if (index != nullptr) {
            *index = q.count;
        }
        ++q.count;
        return V3_OK;
    }

    static constexpr
        typename Self::Table kTable = {{&noInterface, &fixedReference, &fixedReference},
                                       {&paramId, &pointCount, &point, &addPoint}};
    Self self_{&kTable, this};
};

template <class Guard = NoGuard> class BasicChanges {
public:
    using Queue = BasicQueue<Guard>;
    static constexpr int32_t kMaxQueues = 32;

    BasicChanges() = default;
    BasicChanges(const BasicChanges&) = delete;
    BasicChanges& operator=(const BasicChanges&) = delete;

    v3_param_changes** get() { return reinterpret_cast<v3_param_changes**>(&self_); }

    Queue queues[kMaxQueues];
    int32_t count = 0;
    // Calls of add_param_data the plug-in made, including ones that found a queue.
    int32_t adds = 0;

    void clear() {
        count = 0;
        adds = 0;
    }
    Queue* find(v3_param_id id) {
        for (int32_t i = 0; i < count; ++i) {
            if (queues[i].id == id) {
                return &queues[i];
            }
        }
        return nullptr;
    }
    // The parameter's queue, a new empty one when it has none; null when all are taken.
    Queue* add(v3_param_id id) {
        Queue* q = find(id);
        if (q == nullptr && count < kMaxQueues) {
            q = &queues[count++];
            q->id = id;
            q->count = 0;
        }
        return q;
    }
    // A value for the block as hosts send one: the parameter's only point, at its start.
    void set(v3_param_id id, double value) {
        Queue* q = add(id);
        if (q != nullptr) {
            q->offsets[0] = 0;
            q->values[0] = value;
            q->count = 1;
        }
    }
    // The last point of a parameter's queue, if it has one.
    bool last(v3_param_id id, double& value) {
        const Queue* q = find(id);
        if (q == nullptr || q->count == 0) {
            return false;
        }
        value = q->values[q->count - 1];
        return true;
    }

private:
    using Self = Face<BasicChanges, v3_param_changes>;
    static BasicChanges& of(void* self) { return Self::of(self); }

    static int32_t V3_API paramCount(void* self) {
        [[maybe_unused]] Guard guard;
        return of(self).count;
    }
    static v3_param_value_queue** V3_API paramData(void* self, int32_t index) {
        [[maybe_unused]] Guard guard;
        BasicChanges& c = of(self);
        if (index < 0 || index >= c.count) {
            return nullptr;
        }
        return c.queues[index].get();
    }
    static v3_param_value_queue** V3_API addParamData(void* self, v3_param_id* id, int32_t* index) {
        [[maybe_unused]] Guard guard;
        BasicChanges& c = of(self);
        ++c.adds;
        Queue* q = id != nullptr ? c.add(*id) : nullptr;
        if (q == nullptr) {
            return nullptr;
        }
        if (index != nullptr) {
            *index = static_cast<int32_t>(q - c.queues);
        }
        return q->get();
    }

    static constexpr typename Self::Table kTable = {
        {&noInterface, &fixedReference, &fixedReference}, {&paramCount, &paramData, &addParamData}};
    Self self_{&kTable, this};
};

using Queue = BasicQueue<>;
using Changes = BasicChanges<>;

} // namespace vst3host
