// A stream over bytes in memory: the host's side of the plug-in's state. get_state writes
// into it; set_state and the controller's set_component_state read from it.
#pragma once

#include "vst3/Unknown.h"

#include <travesty/bstream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vst3host {

template <class Guard = NoGuard> class BasicStream {
public:
    BasicStream() = default;
    explicit BasicStream(std::vector<uint8_t> content) : bytes(std::move(content)) {}
    BasicStream(const BasicStream&) = delete;
    BasicStream& operator=(const BasicStream&) = delete;

    v3_bstream** get() { return reinterpret_cast<v3_bstream**>(&self_); }

    std::vector<uint8_t> bytes;
    size_t position = 0;
    // Reads and writes the plug-in asked for without a buffer or with a negative size,
    // answered V3_INVALID_ARG: a sound plug-in makes none.
    int32_t misuses = 0;

private:
    using Self = Face<BasicStream, v3_bstream>;
    static BasicStream& of(void* self) { return Self::of(self); }

    static v3_result V3_API read(void* self, void* buffer, int32_t size, int32_t* done) {
        return transfer(self, buffer, size, done, false);
    }
    // Writes at the position, over what is there and beyond the end.
    static v3_result V3_API write(void* self, void* buffer, int32_t size, int32_t* done) {
        return transfer(self, buffer, size, done, true);
    }
    // Up to `size` bytes read or written at the position. The plug-in gives a buffer and a
    // size of at least 0; anything else is answered V3_INVALID_ARG and counted.
    static v3_result transfer(void* self, void* buffer, int32_t size, int32_t* done, bool writing) {
        [[maybe_unused]] Guard guard;
        BasicStream& s = of(self);
        if (buffer == nullptr || size < 0) {
            ++s.misuses;
            return V3_INVALID_ARG;
        }
        size_t n = static_cast<size_t>(size);
        if (writing && s.position + n > s.bytes.size()) {
            s.bytes.resize(s.position + n);
        }
        n = std::min(n, s.bytes.size() - std::min(s.position, s.bytes.size()));
        if (n > 0) {
            uint8_t* const at = s.bytes.data() + s.position;
            std::memcpy(writing ? at : buffer, writing ? buffer : at, n);
        }
        s.position += n;
        if (done != nullptr) {
            *done = static_cast<int32_t>(n);
        }
        return V3_OK;
    }
    static v3_result V3_API seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
        [[maybe_unused]] Guard guard;
        BasicStream& s = of(self);
        int64_t base = 0;
        if (mode == V3_SEEK_CUR) {
            base = static_cast<int64_t>(s.position);
        } else if (mode == V3_SEEK_END) {
            base = static_cast<int64_t>(s.bytes.size());
        } else if (mode != V3_SEEK_SET) {
            return V3_INVALID_ARG;
        }
        if (pos < -base || pos > INT64_MAX - base) {
            return V3_INVALID_ARG;
        }
        s.position = static_cast<size_t>(base + pos);
        if (result != nullptr) {
            *result = static_cast<int64_t>(s.position);
        }
        return V3_OK;
    }
    static v3_result V3_API tell(void* self, int64_t* pos) {
        [[maybe_unused]] Guard guard;
        if (pos == nullptr) {
            return V3_INVALID_ARG;
        }
        *pos = static_cast<int64_t>(of(self).position);
        return V3_OK;
    }

    static constexpr typename Self::Table kTable = {
        {&noInterface, &fixedReference, &fixedReference}, {&read, &write, &seek, &tell}};
    Self self_{&kTable, this};
};

using Stream = BasicStream<>;

} // namespace vst3host
