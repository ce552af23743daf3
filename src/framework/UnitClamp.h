// The clamp every normalized value passes before it is stored or handed out.
#pragma once

#include <cmath>

namespace qvx {

// Clamps a normalized value to 0..1: upper bound first, then lower bound, by
// plain comparisons. A NaN fails both comparisons and would pass through, so it
// becomes 0: a value cell and a toNormalized result are always within 0..1.
// Real-time safe.
inline float clampUnit(float value) {
    if (value > 1.0f) {
        value = 1.0f;
    }
    if (value < 0.0f) {
        value = 0.0f;
    }
    if (std::isnan(value)) {
        value = 0.0f;
    }
    return value;
}

} // namespace qvx
