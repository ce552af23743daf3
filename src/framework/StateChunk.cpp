// The state chunk: every parameter's value under its identifier, plain and
// normalized, then an optional section of the plug-in's own bytes.
//
//   "QVXP" | version u32 | entry count u32 | entries | extra length u32 | extra
//   entry:  id length u8 | id bytes | plain f32 | normalized f32 (version >= 2)
//
// All numbers little-endian, floats IEEE 754 binary32, no padding. The bytes
// are assembled and taken apart one by one, so every architecture writes and
// reads exactly the same chunk.
#include "framework/Plugin.h"

#include <cmath>
#include <cstring>

namespace qvx {

namespace {

constexpr uint8_t kMagic[4] = {'Q', 'V', 'X', 'P'};
constexpr uint32_t kFormatVersion = 2;
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxIdLength = 255;

// Appends to the chunk being written; the storage is large enough for every chunk
// (kMaxStateBytes), so the writer never checks.
struct ChunkWriter {
    uint8_t* out;
    size_t size = 0;

    void u8(uint8_t value) { out[size++] = value; }
    void u32(uint32_t value) {
        u8(static_cast<uint8_t>(value));
        u8(static_cast<uint8_t>(value >> 8));
        u8(static_cast<uint8_t>(value >> 16));
        u8(static_cast<uint8_t>(value >> 24));
    }
    void f32(float value) {
        uint32_t bits = 0;
        static_assert(sizeof bits == sizeof value, "binary32");
        std::memcpy(&bits, &value, sizeof bits); // the float's bit pattern as a number
        u32(bits);
    }
};

uint32_t getU32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

float getF32(const uint8_t* in) {
    const uint32_t bits = getU32(in);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

StateChunk Plugin::saveState() {
    ChunkWriter chunk{stateBuffer};
    for (const uint8_t byte : kMagic) {
        chunk.u8(byte);
    }
    chunk.u32(kFormatVersion);
    chunk.u32(static_cast<uint32_t>(parameterCount));
    for (int32_t i = 0; i < parameterCount; ++i) {
        const char* id = parameter(i).id;
        const size_t idLength = std::strlen(id);
        const size_t length = idLength < kMaxIdLength ? idLength : kMaxIdLength;
        chunk.u8(static_cast<uint8_t>(length));
        std::memcpy(chunk.out + chunk.size, id, length);
        chunk.size += length;
        // One read of the cell, so the plain and the normalized value agree even
        // while the audio thread writes a meter value.
        const float normalized = paramValues[i].load(std::memory_order_relaxed);
        chunk.f32(parameter(i).toPlain(normalized));
        chunk.f32(normalized);
    }
    // The extra section goes in behind its length field, which is filled in afterwards.
    const size_t lengthAt = chunk.size;
    chunk.u32(0);
    uint32_t extraLength = writeExtraState(chunk.out + chunk.size, kMaxExtraStateBytes);
    if (extraLength > kMaxExtraStateBytes) {
        extraLength = kMaxExtraStateBytes;
    }
    chunk.size = lengthAt;
    chunk.u32(extraLength);
    chunk.size += extraLength;
    return StateChunk{stateBuffer, chunk.size};
}

static_assert(kMaxStateBytes ==
                  kHeaderSize + static_cast<size_t>(kMaxParameters) * (1 + kMaxIdLength + 4 + 4) +
                      4 + kMaxExtraStateBytes,
              "the chunk storage holds the largest chunk");

bool Plugin::loadState(const void* data, size_t size) {
    if (data == nullptr || size < kHeaderSize) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return false;
    }
    const uint32_t formatVersion = getU32(bytes + 4);
    const uint32_t entryCount = getU32(bytes + 8);

    // Every bound is checked as "bytes needed <= size - position" with
    // position <= size, so no sum can wrap around, not even where size_t has
    // 32 bits.
    size_t position = kHeaderSize;
    for (uint32_t entry = 0; entry < entryCount; ++entry) {
        if (position >= size) {
            return false;
        }
        const size_t remaining = size - position;
        const size_t idLength = bytes[position];
        const uint8_t* id = bytes + position + 1;
        size_t entrySize = 1 + idLength + 4;
        if (entrySize > remaining) {
            return false;
        }
        const float plain = getF32(id + idLength);
        float storedNormalized = -1.0f; // missing
        if (formatVersion >= 2) {
            entrySize += 4;
            if (entrySize > remaining) {
                return false;
            }
            storedNormalized = getF32(id + idLength + 4);
        }
        position += entrySize;

        for (int32_t i = 0; i < parameterCount; ++i) {
            const Parameter& parameter = this->parameter(i);
            if (std::strlen(parameter.id) != idLength ||
                std::memcmp(parameter.id, id, idLength) != 0) {
                continue;
            }
            // The stored normalized value is trusted only when it lies in 0..1
            // (NaN does not) and agrees with the stored plain value under the
            // current mapping; otherwise the plain value wins.
            float value = 0.0f;
            if (storedNormalized >= 0.0f && storedNormalized <= 1.0f &&
                std::fabs(parameter.toPlain(storedNormalized) - plain) <=
                    (std::fabs(plain) + 1.0f) * 0.0001f) {
                value = storedNormalized;
            } else {
                value = parameter.toNormalized(plain);
            }
            storeNormalized(i, value);
            break;
        }
    }

    uint32_t extraSize = 0;
    if (size - position >= 4) {
        const uint32_t extraLength = getU32(bytes + position);
        if (extraLength > 0 && extraLength <= size - position - 4) {
            readExtraState(bytes + position + 4, extraLength);
            extraSize = extraLength;
        }
    }
    stateRestored(extraSize);
    // After every cell is written, so the audio thread's reset sees them.
    stateDirty.store(true, std::memory_order_release);
    return true;
}

} // namespace qvx
