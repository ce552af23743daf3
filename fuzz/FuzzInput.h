// What every fuzz target reads its input with, whatever plug-in format it
// drives: the check that ends a run, a reader that turns the fuzzer's bytes into
// bounded choices, odd floats and audio signals. The same code runs under
// libFuzzer and in the plain replay of the committed inputs.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quessa::fuzz {

// A broken invariant ends the run with a message, which libFuzzer records as a
// crash together with the input that caused it.
[[noreturn]] inline void fail(const char* what, long detail) {
    std::fprintf(stderr, "fuzz invariant broken: %s (%ld)\n", what, detail);
    std::fflush(stderr);
    std::abort();
}

inline void require(bool condition, const char* what, long detail = 0) {
    if (!condition) {
        fail(what, detail);
    }
}

// Consumes the input front to back; past its end every read yields zeros, so
// any byte string is a complete script.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }
    size_t remaining() const { return empty() ? 0 : size_ - position_; }

    uint8_t u8() { return empty() ? 0 : data_[position_++]; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
    float rawFloat() {
        const uint32_t bits = u32();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // One of the n entries of a table.
    template <typename T, size_t N> T pick(const T (&table)[N]) { return table[u8() % N]; }
    // Up to maxBytes bytes, fewer when the input ends.
    std::vector<uint8_t> bytes(size_t maxBytes) {
        const size_t n = remaining() < maxBytes ? remaining() : maxBytes;
        std::vector<uint8_t> out(data_ + position_, data_ + position_ + n);
        position_ += n;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Floats a host or an automation lane may send: the usual, the edges and the
// values no sane host sends but a broken one might.
inline float oddFloat(ByteReader& in) {
    static const float kTable[] = {0.0f,       -0.0f,         1.0f, 0.5f,   0.25f,    0.999999f,
                                   1.0000001f, -1.0f,         2.0f, 1e-38f, -1e-45f,  1e30f,
                                   -1e30f,     3.4028235e38f, NAN,  -NAN,   INFINITY, -INFINITY};
    const uint8_t choice = in.u8();
    if (choice < 64) {
        return kTable[choice % (sizeof kTable / sizeof kTable[0])];
    }
    if (choice < 128) {
        return in.rawFloat();
    }
    return static_cast<float>(in.u16()) / 65535.0f;
}

// An index around the valid range of `count` entries, now and then far off.
inline int32_t indexAround(ByteReader& in, int32_t count) {
    const uint8_t b = in.u8();
    if (b >= 248) {
        static const int32_t kFar[] = {INT32_MIN, INT32_MAX, 1 << 20, -1000,
                                       255,       256,       65536,   -65536};
        return kFar[b - 248];
    }
    return static_cast<int32_t>(b % (count + 4)) - 2;
}

// ---- Audio --------------------------------------------------------------------------

// Louder than any real signal (120 dB above full scale) but far from overflow.
constexpr float kLoud = 1.0e6f;

inline constexpr float kAmplitudes[] = {1.0e-6f, 0.01f,  0.25f,  0.5f,   0.9f,   1.0f,    2.0f,
                                        4.0f,    100.0f, 1.0e4f, 1.0e6f, 1.0e7f, 1.0e20f, 3.0e38f};

// Fills one channel: silence, -0.0, noise, a tone, an impulse, denormals, or
// raw bits from the script (NaN and infinity among them).
inline void fillChannel(ByteReader& in, std::vector<float>& channel, uint8_t kind, float amplitude,
                        uint32_t seed) {
    const size_t n = channel.size();
    switch (kind % 8) {
    case 0:
        std::fill(channel.begin(), channel.end(), 0.0f);
        break;
    case 1:
        std::fill(channel.begin(), channel.end(), -0.0f);
        break;
    case 2:
    case 3: {
        uint32_t state = seed | 1u;
        for (size_t i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            const float unit = static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
            channel[i] = amplitude * unit;
        }
        break;
    }
    case 4: {
        // A square wave whose period (2..65 frames) sweeps the audible band.
        const size_t half = 1 + seed % 32;
        for (size_t i = 0; i < n; ++i) {
            channel[i] = (i / half) % 2 == 0 ? amplitude : -amplitude;
        }
        break;
    }
    case 5:
        std::fill(channel.begin(), channel.end(), 0.0f);
        channel[seed % n] = amplitude;
        break;
    case 6:
        for (size_t i = 0; i < n; ++i) {
            channel[i] = i % 2 == 0 ? 1.0e-38f : -1.0e-39f;
        }
        break;
    default:
        // Raw bits for the first frames, then whatever the pattern repeats.
        for (size_t i = 0; i < n; ++i) {
            channel[i] = i < 64 ? in.rawFloat() : channel[i % 64];
        }
        break;
    }
}

// Fills the first `channels` of `inputs` with `samples` samples each, channel after
// channel, each as fillChannel does with a kind, an amplitude and a seed from the script;
// true when every sample is finite and at most kLoud in magnitude.
inline bool fillInputs(ByteReader& in, std::vector<float>* inputs, size_t channels,
                       size_t samples) {
    bool modest = true;
    for (size_t c = 0; c < channels; ++c) {
        std::vector<float>& channel = inputs[c];
        channel.resize(samples);
        const uint8_t kind = in.u8();
        const float amplitude = in.pick(kAmplitudes);
        fillChannel(in, channel, kind, amplitude, in.u16());
        for (float x : channel) {
            modest = modest && std::fabs(x) <= kLoud;
        }
    }
    return modest;
}

} // namespace quessa::fuzz
