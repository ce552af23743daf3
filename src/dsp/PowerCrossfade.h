// The power switch's crossfade between the processed and the dry signal:
// out = p * (wet - dry) + dry for a mix p from 0 (dry) to 1 (processed).
#pragma once

#include "dsp/Simd.h"

#include <cstdint>

namespace quessa {

namespace crossfade {

// out[i] = p * (wet[i] - dry[i]) + dry[i] for i in from..to-1, eight and then four frames at a
// time; Unity: p is 1, and the product, which would give back wet[i] - dry[i] exactly, is left
// out.
template <bool Unity>
QUESSA_ALWAYS_INLINE inline void run(float p, const float* wet, const float* dry, float* out,
                                     int32_t from, int32_t to) {
    const simd::f4 mix = simd::splat(p);
    const auto scaled = [&](simd::f4 x) QUESSA_ALWAYS_INLINE {
        if constexpr (Unity) {
            return x;
        } else {
            return mix * x;
        }
    };
    int32_t i = from;
    for (; i + 8 <= to; i += 8) {
        const simd::f4 d0 = simd::load(dry + i);
        const simd::f4 d1 = simd::load(dry + i + 4);
        const simd::f4 x0 = scaled(simd::load(wet + i) - d0);
        const simd::f4 x1 = scaled(simd::load(wet + i + 4) - d1);
        simd::store(out + i, x0 + d0);
        simd::store(out + i + 4, x1 + d1);
    }
    if (i + 4 <= to) {
        const simd::f4 d = simd::load(dry + i);
        simd::store(out + i, scaled(simd::load(wet + i) - d) + d);
        i += 4;
    }
    for (; i < to; ++i) {
        const float x = wet[i] - dry[i];
        out[i] = (Unity ? x : p * x) + dry[i];
    }
}

} // namespace crossfade

// out[i] = p * (wet[i] - dry[i]) + dry[i] for i in from..to-1, with a mix p of exactly 0 or
// 1 (the switch at rest). p * (wet - dry) is then exact, so this equals the fused crossfade
// std::fmaf(p, wet - dry, dry) bit for bit; at 1 (the plug-in switched on, the usual case) the
// product is left out. Isa (simd::Isa of the including translation unit) gives every
// instruction set's copy its own symbol; always inlined, so a copy compiled for NEON only runs
// where its caller does.
template <class Isa = simd::Isa>
QUESSA_ALWAYS_INLINE inline void crossfadeAtRest(float p, const float* wet, const float* dry,
                                                 float* out, int32_t from, int32_t to) {
    if (p == 1.0f) {
        crossfade::run<true>(p, wet, dry, out, from, to);
    } else {
        crossfade::run<false>(p, wet, dry, out, from, to);
    }
}

} // namespace quessa
