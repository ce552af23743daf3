// The test material every benchmark and every peer measurement plays: a deterministic,
// speech-like stereo signal with sibilant bursts, so the de-essers detect, cut and release the
// way they do on a voice.
#pragma once

#include <cstdint>
#include <vector>

namespace quessa::bench {

struct StereoMaterial {
    std::vector<float> left;
    std::vector<float> right;
    int32_t frames() const { return static_cast<int32_t>(left.size()); }
};

// `seconds` of material at `sampleRate`. Syllables of a voiced tone (a 100-180 Hz pulse train
// through two formant resonators) alternate with "s" bursts (noise band-passed at 6-8 kHz),
// "sh" bursts (around 3.5 kHz) and short pauses; a noise floor at about -80 dBFS keeps the
// pauses from being digital silence. The right channel is the left one 0.9 times as loud and
// 3 frames later, plus its own floor. The same arguments give the same samples every time: the
// random choices come from a fixed-seed xorshift generator, and the material does not depend
// on how much of it a caller then processes.
StereoMaterial makeSpeechMaterial(double sampleRate, double seconds);

} // namespace quessa::bench
