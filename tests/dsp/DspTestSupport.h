#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/DeessCore.h"

namespace quessa::test {

constexpr double kPi = 3.141592653589793;

// Sum of sines (frequency in Hz, amplitude) sampled at `rate`.
struct Tone {
    double frequency;
    double amplitude;
};

inline std::vector<float> tones(const std::vector<Tone>& parts, double rate, int64_t frames) {
    std::vector<float> x(static_cast<size_t>(frames));
    for (int64_t n = 0; n < frames; ++n) {
        double v = 0.0;
        for (const Tone& t : parts) {
            v += t.amplitude * std::sin(2.0 * kPi * t.frequency * static_cast<double>(n) / rate);
        }
        x[static_cast<size_t>(n)] = static_cast<float>(v);
    }
    return x;
}

// Complex response of a sampled impulse response at `frequency` (fraction of the rate).
inline std::complex<double> responseAt(const std::vector<double>& h, double frequency) {
    std::complex<double> sum = 0.0;
    for (size_t m = 0; m < h.size(); ++m) {
        sum += h[m] * std::polar(1.0, -2.0 * kPi * frequency * static_cast<double>(m));
    }
    return sum;
}

// Amplitude of the component of x at `frequency` Hz over [start, start + length): a
// least-squares projection, exact for whole periods and good to ~1e-4 for long windows.
inline double amplitudeAt(const std::vector<float>& x, double frequency, double rate, size_t start,
                          size_t length) {
    double c = 0.0;
    double s = 0.0;
    for (size_t n = start; n < start + length; ++n) {
        const double phase = 2.0 * kPi * frequency * static_cast<double>(n) / rate;
        c += x[n] * std::cos(phase);
        s += x[n] * std::sin(phase);
    }
    return 2.0 * std::hypot(c, s) / static_cast<double>(length);
}

// A stereo signal and what a core made of it.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Runs `core` over the whole signal in chunks of `chunk` frames (out of place).
inline Stereo runCore(DeessCore& core, const Stereo& in, int32_t chunk = 128) {
    Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.right.size())};
    const int32_t frames = static_cast<int32_t>(in.left.size());
    for (int32_t i = 0; i < frames; i += chunk) {
        const int32_t n = std::min(chunk, frames - i);
        core.process(in.left.data() + i, in.right.data() + i, out.left.data() + i,
                     out.right.data() + i, n);
    }
    return out;
}

// A core prepared at `rate` with `params`, reset as the plug-in does before its first block.
inline void prepareCore(DeessCore& core, double rate, const DeessParams& params,
                        bool oversample = true) {
    core.prepare(rate, oversample);
    core.applyParams(params);
    core.reset();
}

// The bits of a float, for comparisons bit for bit (NaN payloads and signed zeros included).
inline uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Bursts of a sibilant-like tone over noise and a low tone (`tilt` its amplitude), with a loud
// stretch past full scale and a stretch of digital silence.
inline std::vector<float> sibilantMaterial(double rate, int64_t frames, uint32_t seed, float tilt) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> x(static_cast<size_t>(frames));
    for (int64_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const float burst = (n / 2400) % 3 == 0 ? 0.6f : 0.02f;
        float v = burst * static_cast<float>(std::sin(2.0 * kPi * 6800.0 * t)) +
                  tilt * static_cast<float>(std::sin(2.0 * kPi * 180.0 * t)) + noise(rng);
        if (n > frames / 2 && n < frames / 2 + 3000) {
            v *= 4.0f; // well past full scale
        }
        if (n > 3 * frames / 4 && n < 3 * frames / 4 + 2000) {
            v = 0.0f;
        }
        x[static_cast<size_t>(n)] = v;
    }
    return x;
}

// The default parameters with one change applied.
inline DeessParams changedParams(void (*change)(DeessParams&)) {
    DeessParams p;
    change(p);
    return p;
}

// A parameterised test's name from its case's `name`, every character but letters and digits
// made '_' (Info: ::testing::TestParamInfo of the case).
template <class Info> std::string caseName(const Info& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

} // namespace quessa::test
