// The power switch's crossfade between the processed and the dry signal:
// out = p * (wet - dry) + dry for a mix p from 0 (dry) to 1 (processed).
#pragma once

#include "dsp/Simd.h"

#include <cstdint>

namespace quessa {

// out[i] = p * (wet[i] - dry[i]) + dry[i] for i in from..to-1, with a mix p of exactly 0 or
// 1 (the switch at rest), four frames at a time. p * (wet - dry) is then exact, so this
// equals the fused crossfade std::fmaf(p, wet - dry, dry) bit for bit. Isa (simd::Isa of the
// including translation unit) gives every instruction set's copy its own symbol; always inlined,
// so a copy compiled for NEON only runs where its caller does.
template <class Isa = simd::Isa>
QUESSA_ALWAYS_INLINE inline void crossfadeAtRest(float p, const float* wet, const float* dry,
                                                 float* out, int32_t from, int32_t to) {
    const simd::f4 mix = simd::splat(p);
    int32_t i = from;
    for (; i + 4 <= to; i += 4) {
        const simd::f4 d = simd::load(dry + i);
        simd::store(out + i, mix * (simd::load(wet + i) - d) + d);
    }
    for (; i < to; ++i) {
        out[i] = p * (wet[i] - dry[i]) + dry[i];
    }
}

} // namespace quessa
