/*
 * Synthesises a repeatable stereo test signal from a fixed pattern of vowels, hisses and pauses.
 * For each sound, random draws set its length and, unless it is a pause, its loudness and filter
 * tuning; a sawtooth or noise then runs through band-pass filters, is faded and gets a faint noise
 * floor on the left channel. The right channel is derived from the finished left one. One
 * generator feeds every draw, so the number and order of draws determine all later samples.
 */
#include "BenchMaterial.h"

#include <algorithm>
#include <cmath>

namespace quessa::bench {
namespace {

constexpr double kPi = 3.14159265358979323846;

// xorshift32: the same sequence on every architecture and standard library.
struct Random {
    // Must not be 0: xorshift maps 0 to 0, and every later draw would be the same.
    uint32_t state = 0x9e3779b9u;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 8) * (1.0 / 16777216.0); }
    double between(double low, double high) { return low + (high - low) * unit(); }
    // Uniform in [-1, 1).
    double noise() { return 2.0 * unit() - 1.0; }
};

// Band-pass biquad with 0 dB gain at its centre (direct form I, double precision):
//   y = (alpha x[n] - alpha x[n-2] - a1 y[n-1] - a2 y[n-2]) / (1 + alpha)
struct BandPass {
    // The numerator is alpha, 0, -alpha over a0, so b0 alone serves both taps and tick() applies
    // it to x - x2.
    double b0 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    void tune(double centre, double q, double rate) {
        // The limit keeps w below pi, where sin(w) and so alpha stay positive: at a 16 kHz rate a
        // centre of 8000 Hz becomes 7200 Hz.
        const double w = 2.0 * kPi * std::min(centre, 0.45 * rate) / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double tick(double x) {
        const double y = b0 * (x - x2) - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

enum class Sound { Vowel, S, Sh, Pause };

// A repeating word shape: vowels carry the words, sibilants sit between and after them.
constexpr Sound kPattern[] = {Sound::Vowel, Sound::S,     Sound::Vowel, Sound::Pause,
                              Sound::Vowel, Sound::Sh,    Sound::Vowel, Sound::S,
                              Sound::Pause, Sound::Vowel, Sound::Vowel, Sound::S};
constexpr int kPatternLength = static_cast<int>(sizeof(kPattern) / sizeof(kPattern[0]));

} // namespace

StereoMaterial makeSpeechMaterial(double sampleRate, double seconds) {
    const auto total = static_cast<int64_t>(std::llround(sampleRate * seconds));
    StereoMaterial m;
    m.left.assign(static_cast<size_t>(total), 0.0f);
    m.right.assign(static_cast<size_t>(total), 0.0f);

    Random random;
    BandPass formant1, formant2, hiss;
    const double ramp = 0.01 * sampleRate; // 10 ms fade in and out of every sound
    double phase = 0.0;
    int64_t n = 0;
    for (int step = 0; n < total; ++step) {
        const Sound sound = kPattern[step % kPatternLength];
        double length = 0.0, level = 0.0, pitch = 0.0;
        switch (sound) {
        case Sound::Vowel:
            length = random.between(0.12, 0.25);
            level = random.between(0.8, 1.4);
            pitch = random.between(100.0, 180.0);
            // Retuning changes only the coefficients; the filter history carries over from the
            // previous vowel.
            formant1.tune(random.between(500.0, 800.0), 5.0, sampleRate);
            formant2.tune(random.between(1100.0, 2200.0), 6.0, sampleRate);
            break;
        case Sound::S:
            length = random.between(0.08, 0.16);
            level = random.between(0.35, 0.6);
            hiss.tune(random.between(6000.0, 8000.0), 2.0, sampleRate);
            break;
        case Sound::Sh:
            length = random.between(0.08, 0.14);
            level = random.between(0.2, 0.35);
            hiss.tune(random.between(3200.0, 3900.0), 2.5, sampleRate);
            break;
        case Sound::Pause:
            length = random.between(0.04, 0.12);
            break;
        }
        const auto frames = static_cast<int64_t>(length * sampleRate);
        // The second condition cuts the last sound off at the end of the buffers.
        for (int64_t i = 0; i < frames && n < total; ++i, ++n) {
            // At 48 kHz ramp is 480 frames: i = 0 gives 0, i = 240 gives 0.5 and, squared below, a
            // gain of 0.25. The shortest hiss lasts 80 ms, so the two ramps never overlap.
            const double fade = std::min(
                1.0, std::min(static_cast<double>(i), static_cast<double>(frames - i)) / ramp);
            double x = 0.0;
            if (sound == Sound::Vowel) {
                phase += pitch / sampleRate;
                phase -= std::floor(phase);
                const double saw = 2.0 * phase - 1.0;
                x = level * (formant1.tick(saw) + 0.5 * formant2.tick(saw));
            } else if (sound != Sound::Pause) {
                x = level * hiss.tick(random.noise());
            }
            m.left[static_cast<size_t>(n)] =
                static_cast<float>(fade * fade * x + 1e-4 * random.noise());
        }
    }
    // Runs after the left channel is complete, continuing the same random sequence. The first 3
    // frames have no delayed source and hold only noise.
    for (int64_t i = 0; i < total; ++i) {
        const float delayed = i >= 3 ? m.left[static_cast<size_t>(i - 3)] : 0.0f;
        m.right[static_cast<size_t>(i)] =
            0.9f * delayed + static_cast<float>(1e-4 * random.noise());
    }
    return m;
}

} // namespace quessa::bench
