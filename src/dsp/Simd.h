#pragma once

// Four-lane single-precision vectors for the DSP core. Three variants, one per translation unit:
//  - the compiler's generic vector extension (GCC and clang): SSE2 or AVX on x86-64, NEON on
//    arm64;
//  - on armhf with NEON (the core's NEON copy, compiled with -mfpu=neon): NEON intrinsics, as
//    GCC lowers generic float vectors lane by lane on 32-bit ARM unless math may be unsafe;
//  - on armhf's baseline (VFPv3-D16, no NEON): four plain floats, lane by lane in VFP registers.
// Every lane is computed with exactly the IEEE operation a scalar expression would use (the
// project builds with -ffp-contract=off; NEON's multiply-accumulate is not fused either), so a
// lane gives the same bits as the straightforward scalar code it replaces. ARMv7's NEON flushes
// subnormal numbers to zero; the plug-in processes with flush-to-zero on, where VFP does the same.
//
// Each variant lives in its own inline namespace, so code built on it in two translation units
// with different instruction sets never shares a symbol. State kept between calls uses f4Data,
// the same layout in every variant.

#include <cmath>
#include <cstdint>
#include <cstring>

#if (defined(__arm__) && defined(__ARM_NEON)) || defined(__aarch64__)
#include <arm_neon.h>
#endif

// The DSP core's x86-64 build carries a second copy of its oversampled path compiled for
// AVX, chosen at run time (GCC and clang).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUESSA_HAS_AVX_PATH 1
#else
#define QUESSA_HAS_AVX_PATH 0
#endif

// The armhf build carries a second copy of its oversampled path compiled for NEON, chosen at
// run time from the processor's capabilities.
#if defined(__arm__) && !defined(__aarch64__) && defined(__linux__)
#define QUESSA_HAS_NEON_PATH 1
#else
#define QUESSA_HAS_NEON_PATH 0
#endif

#define QUESSA_ALWAYS_INLINE __attribute__((always_inline))

namespace quessa::simd {

// Four floats as the core keeps them in its state: 16 bytes, aligned to 16, in every variant.
struct alignas(16) f4Data {
    float v[4];
};

#if defined(__arm__) && !defined(__ARM_NEON)

inline namespace lanewise {

// The instruction set the functions of this namespace are compiled for, as a type.
struct Isa {};

// Without vector registers (armhf's baseline VFPv3-D16 has no NEON) the compiler's generic
// vectors are lowered through memory and core registers. Four plain floats with the same
// operations instead stay in VFP registers, lane by lane, as the scalar code would.
struct f4 {
    float v[4];
    float operator[](int i) const { return v[i]; }
    float& operator[](int i) { return v[i]; }
};

struct i4 {
    int32_t v[4];
    int32_t operator[](int i) const { return v[i]; }
};

#define QUESSA_SIMD_LANEWISE(op)                                                                   \
    inline f4 operator op(f4 a, f4 b) {                                                            \
        return f4{{a.v[0] op b.v[0], a.v[1] op b.v[1], a.v[2] op b.v[2], a.v[3] op b.v[3]}};       \
    }
QUESSA_SIMD_LANEWISE(+)
QUESSA_SIMD_LANEWISE(-)
QUESSA_SIMD_LANEWISE(*)
#undef QUESSA_SIMD_LANEWISE

QUESSA_ALWAYS_INLINE inline f4& operator+=(f4& a, f4 b) {
    a = a + b;
    return a;
}

QUESSA_ALWAYS_INLINE inline i4 operator>(f4 a, f4 b) {
    return i4{{a.v[0] > b.v[0] ? -1 : 0, a.v[1] > b.v[1] ? -1 : 0, a.v[2] > b.v[2] ? -1 : 0,
               a.v[3] > b.v[3] ? -1 : 0}};
}

QUESSA_ALWAYS_INLINE inline i4 operator!=(f4 a, f4 b) {
    return i4{{a.v[0] != b.v[0] ? -1 : 0, a.v[1] != b.v[1] ? -1 : 0, a.v[2] != b.v[2] ? -1 : 0,
               a.v[3] != b.v[3] ? -1 : 0}};
}

QUESSA_ALWAYS_INLINE inline i4 operator|(i4 a, i4 b) {
    return i4{{a.v[0] | b.v[0], a.v[1] | b.v[1], a.v[2] | b.v[2], a.v[3] | b.v[3]}};
}

QUESSA_ALWAYS_INLINE inline i4& operator|=(i4& a, i4 b) {
    a = a | b;
    return a;
}

QUESSA_ALWAYS_INLINE inline f4 splat(float x) {
    return f4{{x, x, x, x}};
}

QUESSA_ALWAYS_INLINE inline f4 load(const float* p) {
    return f4{{p[0], p[1], p[2], p[3]}};
}

QUESSA_ALWAYS_INLINE inline f4 loadPair(const float* p) {
    return f4{{p[0], p[1], 0.0f, 0.0f}};
}

QUESSA_ALWAYS_INLINE inline void store(float* p, f4 v) {
    p[0] = v.v[0];
    p[1] = v.v[1];
    p[2] = v.v[2];
    p[3] = v.v[3];
}

QUESSA_ALWAYS_INLINE inline f4 select(i4 mask, f4 a, f4 b) {
    return f4{{mask.v[0] ? a.v[0] : b.v[0], mask.v[1] ? a.v[1] : b.v[1],
               mask.v[2] ? a.v[2] : b.v[2], mask.v[3] ? a.v[3] : b.v[3]}};
}

QUESSA_ALWAYS_INLINE inline f4 abs(f4 v) {
    return f4{{std::fabs(v.v[0]), std::fabs(v.v[1]), std::fabs(v.v[2]), std::fabs(v.v[3])}};
}

QUESSA_ALWAYS_INLINE inline f4 lowHalves(f4 a, f4 b) {
    return f4{{a.v[0], a.v[1], b.v[0], b.v[1]}};
}

QUESSA_ALWAYS_INLINE inline f4 lowHighHalves(f4 a, f4 b) {
    return f4{{a.v[0], a.v[1], b.v[2], b.v[3]}};
}

QUESSA_ALWAYS_INLINE inline f4 highHalves(f4 a, f4 b) {
    return f4{{a.v[2], a.v[3], b.v[2], b.v[3]}};
}

QUESSA_ALWAYS_INLINE inline void loadTransposed(const float* p, f4& c0, f4& c1, f4& c2, f4& c3) {
    c0 = f4{{p[0], p[4], p[8], p[12]}};
    c1 = f4{{p[1], p[5], p[9], p[13]}};
    c2 = f4{{p[2], p[6], p[10], p[14]}};
    c3 = f4{{p[3], p[7], p[11], p[15]}};
}

QUESSA_ALWAYS_INLINE inline void storeLowHalves(float* p, f4 a, f4 b) {
    p[0] = a.v[0];
    p[1] = a.v[1];
    p[2] = b.v[0];
    p[3] = b.v[1];
}

QUESSA_ALWAYS_INLINE inline f4 lowTwice(f4 v) {
    return f4{{v.v[0], v.v[1], v.v[0], v.v[1]}};
}

QUESSA_ALWAYS_INLINE inline f4 interleaveLow(f4 a, f4 b) {
    return f4{{a.v[0], b.v[0], a.v[1], b.v[1]}};
}

QUESSA_ALWAYS_INLINE inline f4 interleaveHigh(f4 a, f4 b) {
    return f4{{a.v[2], b.v[2], a.v[3], b.v[3]}};
}

QUESSA_ALWAYS_INLINE inline f4 highTwice(f4 v) {
    return f4{{v.v[2], v.v[3], v.v[2], v.v[3]}};
}

QUESSA_ALWAYS_INLINE inline f4 highLowHalves(f4 a, f4 b) {
    return f4{{a.v[2], a.v[3], b.v[0], b.v[1]}};
}

QUESSA_ALWAYS_INLINE inline f4 loadPairTwice(const float* p) {
    return f4{{p[0], p[1], p[0], p[1]}};
}

QUESSA_ALWAYS_INLINE inline f4 make(float a, float b, float c, float d) {
    return f4{{a, b, c, d}};
}

// Lanes N..N+3 of the eight lanes {a0..a3, b0..b3}.
template <int N> QUESSA_ALWAYS_INLINE inline f4 extract(f4 a, f4 b) {
    const float lanes[8] = {a.v[0], a.v[1], a.v[2], a.v[3], b.v[0], b.v[1], b.v[2], b.v[3]};
    return f4{{lanes[N], lanes[N + 1], lanes[N + 2], lanes[N + 3]}};
}

// acc + a * c[L], the product rounded first.
template <int L> QUESSA_ALWAYS_INLINE inline f4 mulAddLane(f4 acc, f4 a, f4 c) {
    return acc + a * splat(c.v[L]);
}

// acc - a * c[L], the product rounded first.
template <int L> QUESSA_ALWAYS_INLINE inline f4 mulSubLane(f4 acc, f4 a, f4 c) {
    return acc - a * splat(c.v[L]);
}

// VFP loads each float of a window as it is; no window is built from whole vectors.
constexpr bool kExtractWindows = false;

// Whether the four lanes of an f4 live in one register. Here they take four of VFP's 32 single
// registers, and lanes no one reads cost nothing (the compiler drops them): the core's cut pass
// mixes and stores each frame on its own rather than two frames side by side.
constexpr bool kLanesInOneRegister = false;

// acc + a * b with the product rounded before the sum, as the two operators give it.
QUESSA_ALWAYS_INLINE inline f4 mulAdd(f4 acc, f4 a, f4 b) {
    return acc + a * b;
}

// acc - a * b, the product rounded first.
QUESSA_ALWAYS_INLINE inline f4 mulSub(f4 acc, f4 a, f4 b) {
    return acc - a * b;
}

QUESSA_ALWAYS_INLINE inline f4 load(const f4Data& d) {
    return f4{{d.v[0], d.v[1], d.v[2], d.v[3]}};
}

QUESSA_ALWAYS_INLINE inline void store(f4Data& d, f4 v) {
    d.v[0] = v.v[0];
    d.v[1] = v.v[1];
    d.v[2] = v.v[2];
    d.v[3] = v.v[3];
}

} // namespace lanewise

#elif defined(__arm__)

inline namespace neon32 {

struct Isa {};

// A NEON register; the operators are the intrinsics (vadd, vsub, vmul: IEEE single precision
// per lane, ARMv7 flushing subnormal numbers to zero).
struct f4 {
    float32x4_t q;
    float operator[](int i) const { return q[i]; }
};

struct i4 {
    uint32x4_t q;
};

QUESSA_ALWAYS_INLINE inline f4 operator+(f4 a, f4 b) {
    return f4{vaddq_f32(a.q, b.q)};
}

QUESSA_ALWAYS_INLINE inline f4 operator-(f4 a, f4 b) {
    return f4{vsubq_f32(a.q, b.q)};
}

QUESSA_ALWAYS_INLINE inline f4 operator*(f4 a, f4 b) {
    return f4{vmulq_f32(a.q, b.q)};
}

QUESSA_ALWAYS_INLINE inline f4& operator+=(f4& a, f4 b) {
    a = a + b;
    return a;
}

// ARMv7's NEON multiply-accumulate rounds the product before the sum (it is not fused; the
// fused VFMA comes with VFPv4, which this code is not compiled for): one instruction with the
// results of the multiply and the add.
QUESSA_ALWAYS_INLINE inline f4 mulAdd(f4 acc, f4 a, f4 b) {
    return f4{vmlaq_f32(acc.q, a.q, b.q)};
}

QUESSA_ALWAYS_INLINE inline f4 mulSub(f4 acc, f4 a, f4 b) {
    return f4{vmlsq_f32(acc.q, a.q, b.q)};
}

// GCC writes vcgtq_f32 and vceqq_f32 as generic vector comparisons, which it splits into
// VFP compares lane by lane here; the instructions themselves compare as IEEE does.
QUESSA_ALWAYS_INLINE inline i4 operator>(f4 a, f4 b) {
    uint32x4_t mask;
    __asm__("vcgt.f32 %q0, %q1, %q2" : "=w"(mask) : "w"(a.q), "w"(b.q));
    return i4{mask};
}

QUESSA_ALWAYS_INLINE inline i4 operator!=(f4 a, f4 b) {
    uint32x4_t mask;
    __asm__("vceq.f32 %q0, %q1, %q2" : "=w"(mask) : "w"(a.q), "w"(b.q));
    return i4{vmvnq_u32(mask)};
}

QUESSA_ALWAYS_INLINE inline i4 operator|(i4 a, i4 b) {
    return i4{vorrq_u32(a.q, b.q)};
}

QUESSA_ALWAYS_INLINE inline i4& operator|=(i4& a, i4 b) {
    a = a | b;
    return a;
}

QUESSA_ALWAYS_INLINE inline f4 splat(float x) {
    return f4{vdupq_n_f32(x)};
}

QUESSA_ALWAYS_INLINE inline f4 make(float a, float b, float c, float d) {
    const float lanes[4] = {a, b, c, d};
    return f4{vld1q_f32(lanes)};
}

QUESSA_ALWAYS_INLINE inline f4 load(const float* p) {
    return f4{vld1q_f32(p)};
}

QUESSA_ALWAYS_INLINE inline f4 load(const f4Data& d) {
    return f4{vld1q_f32(d.v)};
}

QUESSA_ALWAYS_INLINE inline f4 loadPair(const float* p) {
    return f4{vcombine_f32(vld1_f32(p), vdup_n_f32(0.0f))};
}

QUESSA_ALWAYS_INLINE inline void store(float* p, f4 v) {
    vst1q_f32(p, v.q);
}

QUESSA_ALWAYS_INLINE inline void store(f4Data& d, f4 v) {
    vst1q_f32(d.v, v.q);
}

QUESSA_ALWAYS_INLINE inline f4 select(i4 mask, f4 a, f4 b) {
    return f4{vbslq_f32(mask.q, a.q, b.q)};
}

QUESSA_ALWAYS_INLINE inline f4 abs(f4 v) {
    return f4{vabsq_f32(v.q)};
}

QUESSA_ALWAYS_INLINE inline f4 lowHalves(f4 a, f4 b) {
    return f4{vcombine_f32(vget_low_f32(a.q), vget_low_f32(b.q))};
}

QUESSA_ALWAYS_INLINE inline f4 lowHighHalves(f4 a, f4 b) {
    return f4{vcombine_f32(vget_low_f32(a.q), vget_high_f32(b.q))};
}

QUESSA_ALWAYS_INLINE inline f4 highHalves(f4 a, f4 b) {
    return f4{vcombine_f32(vget_high_f32(a.q), vget_high_f32(b.q))};
}

// The columns of the 4 x 4 floats at p (four rows of four): c_j = {p[j], p[4 + j], p[8 + j],
// p[12 + j]} (VLD4).
QUESSA_ALWAYS_INLINE inline void loadTransposed(const float* p, f4& c0, f4& c1, f4& c2, f4& c3) {
    const float32x4x4_t c = vld4q_f32(p);
    c0 = f4{c.val[0]};
    c1 = f4{c.val[1]};
    c2 = f4{c.val[2]};
    c3 = f4{c.val[3]};
}

// {a0, a1, b0, b1} stored at p (one VST1 of the combined halves).
QUESSA_ALWAYS_INLINE inline void storeLowHalves(float* p, f4 a, f4 b) {
    vst1q_f32(p, lowHalves(a, b).q);
}
QUESSA_ALWAYS_INLINE inline f4 lowTwice(f4 v) {
    return f4{vcombine_f32(vget_low_f32(v.q), vget_low_f32(v.q))};
}

QUESSA_ALWAYS_INLINE inline f4 highTwice(f4 v) {
    return f4{vcombine_f32(vget_high_f32(v.q), vget_high_f32(v.q))};
}

QUESSA_ALWAYS_INLINE inline f4 highLowHalves(f4 a, f4 b) {
    return f4{vcombine_f32(vget_high_f32(a.q), vget_low_f32(b.q))};
}

QUESSA_ALWAYS_INLINE inline f4 loadPairTwice(const float* p) {
    const float32x2_t pair = vld1_f32(p);
    return f4{vcombine_f32(pair, pair)};
}

QUESSA_ALWAYS_INLINE inline f4 interleaveLow(f4 a, f4 b) {
    return f4{vzipq_f32(a.q, b.q).val[0]};
}

QUESSA_ALWAYS_INLINE inline f4 interleaveHigh(f4 a, f4 b) {
    return f4{vzipq_f32(a.q, b.q).val[1]};
}

// Lanes N..N+3 of the eight lanes {a0..a3, b0..b3} (VEXT): the four floats that start N floats
// into a, where b holds the four after a.
template <int N> QUESSA_ALWAYS_INLINE inline f4 extract(f4 a, f4 b) {
    return f4{vextq_f32(a.q, b.q, N)};
}

// acc + a * c[L] (VMLA by scalar: the product rounded before the sum, as vmlaq_f32).
template <int L> QUESSA_ALWAYS_INLINE inline f4 mulAddLane(f4 acc, f4 a, f4 c) {
    return f4{vmlaq_lane_f32(acc.q, a.q, L < 2 ? vget_low_f32(c.q) : vget_high_f32(c.q), L % 2)};
}

// acc - a * c[L] (VMLS by scalar: the product rounded before the difference).
template <int L> QUESSA_ALWAYS_INLINE inline f4 mulSubLane(f4 acc, f4 a, f4 c) {
    return f4{vmlsq_lane_f32(acc.q, a.q, L < 2 ? vget_low_f32(c.q) : vget_high_f32(c.q), L % 2)};
}

// The half-band filters build their windows with extract from whole vectors (see
// path::HalfBandBlocks): one VEXT instead of a load and an address addition.
constexpr bool kExtractWindows = true;

// The four lanes of an f4 live in one register.
constexpr bool kLanesInOneRegister = true;

} // namespace neon32

#else

inline namespace vector {

struct Isa {};

typedef float f4 __attribute__((vector_size(16)));
typedef int32_t i4 __attribute__((vector_size(16)));

QUESSA_ALWAYS_INLINE inline f4 splat(float x) {
    return f4{x, x, x, x};
}

QUESSA_ALWAYS_INLINE inline f4 make(float a, float b, float c, float d) {
    return f4{a, b, c, d};
}

// acc + a * b and acc - a * b with the product rounded first (-ffp-contract=off keeps them
// apart).
QUESSA_ALWAYS_INLINE inline f4 mulAdd(f4 acc, f4 a, f4 b) {
    return acc + a * b;
}

QUESSA_ALWAYS_INLINE inline f4 mulSub(f4 acc, f4 a, f4 b) {
    return acc - a * b;
}

QUESSA_ALWAYS_INLINE inline f4 load(const f4Data& d) {
    f4 v;
    std::memcpy(&v, d.v, sizeof v);
    return v;
}

QUESSA_ALWAYS_INLINE inline void store(f4Data& d, f4 v) {
    std::memcpy(d.v, &v, sizeof v);
}

// Unaligned load and store of four consecutive floats.
QUESSA_ALWAYS_INLINE inline f4 load(const float* p) {
    f4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QUESSA_ALWAYS_INLINE inline void store(float* p, f4 v) {
    std::memcpy(p, &v, sizeof v);
}

// {p[0], p[1], 0, 0} in one 64-bit load.
QUESSA_ALWAYS_INLINE inline f4 loadPair(const float* p) {
#if defined(__aarch64__)
    // The arm64 form lets GCC see that the 64-bit load clears the upper lanes.
    return vcombine_f32(vld1_f32(p), vdup_n_f32(0.0f));
#else
    typedef uint64_t u2 __attribute__((vector_size(16)));
    uint64_t bits;
    std::memcpy(&bits, p, sizeof bits);
    return reinterpret_cast<f4>(u2{bits, 0});
#endif
}

// Lane-wise mask ? a : b, the mask lanes all ones or all zeros (a vector comparison).
QUESSA_ALWAYS_INLINE inline f4 select(i4 mask, f4 a, f4 b) {
    return reinterpret_cast<f4>((mask & reinterpret_cast<i4>(a)) |
                                (~mask & reinterpret_cast<i4>(b)));
}

// |v| by clearing the sign bits, as std::fabs does lane by lane (arm64: FABS, which unlike
// the AND with a mask leaves its operand as it is, so no copy is needed where v lives on).
QUESSA_ALWAYS_INLINE inline f4 abs(f4 v) {
#if defined(__aarch64__)
    return vabsq_f32(v);
#else
    return reinterpret_cast<f4>(reinterpret_cast<i4>(v) &
                                i4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
#endif
}

// Lanes i0..i3 of the eight lanes {a0..a3, b0..b3}.
#if defined(__clang__)
#define QUESSA_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define QUESSA_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, i4{i0, i1, i2, i3})
#endif

// {a0, a1, b0, b1}
QUESSA_ALWAYS_INLINE inline f4 lowHalves(f4 a, f4 b) {
    return QUESSA_SHUFFLE(a, b, 0, 1, 4, 5);
}

// {a0, a1, b2, b3}
QUESSA_ALWAYS_INLINE inline f4 lowHighHalves(f4 a, f4 b) {
    return QUESSA_SHUFFLE(a, b, 0, 1, 6, 7);
}

// {a2, a3, b2, b3}
QUESSA_ALWAYS_INLINE inline f4 highHalves(f4 a, f4 b) {
    return QUESSA_SHUFFLE(a, b, 2, 3, 6, 7);
}

// The columns of the 4 x 4 floats at p (four rows of four): c_j = {p[j], p[4 + j], p[8 + j],
// p[12 + j]}.
QUESSA_ALWAYS_INLINE inline void loadTransposed(const float* p, f4& c0, f4& c1, f4& c2, f4& c3) {
    f4 r[4];
    std::memcpy(r, p, sizeof r);
    const f4 t0 = QUESSA_SHUFFLE(r[0], r[1], 0, 4, 1, 5);
    const f4 t1 = QUESSA_SHUFFLE(r[2], r[3], 0, 4, 1, 5);
    const f4 t2 = QUESSA_SHUFFLE(r[0], r[1], 2, 6, 3, 7);
    const f4 t3 = QUESSA_SHUFFLE(r[2], r[3], 2, 6, 3, 7);
    c0 = QUESSA_SHUFFLE(t0, t1, 0, 1, 4, 5);
    c1 = QUESSA_SHUFFLE(t0, t1, 2, 3, 6, 7);
    c2 = QUESSA_SHUFFLE(t2, t3, 0, 1, 4, 5);
    c3 = QUESSA_SHUFFLE(t2, t3, 2, 3, 6, 7);
}

// {a0, a1, b0, b1} stored at p as two 64-bit stores (one STP on arm64), no shuffle.
QUESSA_ALWAYS_INLINE inline void storeLowHalves(float* p, f4 a, f4 b) {
#if defined(__aarch64__)
    vst1_f32(p, vget_low_f32(a));
    vst1_f32(p + 2, vget_low_f32(b));
#else
    std::memcpy(p, &a, 2 * sizeof(float));
    std::memcpy(p + 2, &b, 2 * sizeof(float));
#endif
}

// {a0, b0, a1, b1}
QUESSA_ALWAYS_INLINE inline f4 interleaveLow(f4 a, f4 b) {
    return QUESSA_SHUFFLE(a, b, 0, 4, 1, 5);
}

// {a2, b2, a3, b3}
QUESSA_ALWAYS_INLINE inline f4 interleaveHigh(f4 a, f4 b) {
    return QUESSA_SHUFFLE(a, b, 2, 6, 3, 7);
}

// {v0, v1, v0, v1}
QUESSA_ALWAYS_INLINE inline f4 lowTwice(f4 v) {
    return QUESSA_SHUFFLE(v, v, 0, 1, 0, 1);
}

// {v2, v3, v2, v3}
QUESSA_ALWAYS_INLINE inline f4 highTwice(f4 v) {
    return QUESSA_SHUFFLE(v, v, 2, 3, 2, 3);
}

// {a2, a3, b0, b1} (EXT on arm64)
QUESSA_ALWAYS_INLINE inline f4 highLowHalves(f4 a, f4 b) {
    return QUESSA_SHUFFLE(a, b, 2, 3, 4, 5);
}

// {p0, p1, p0, p1}: one load that fills both halves (LD1R on arm64, VMOVDDUP with AVX).
QUESSA_ALWAYS_INLINE inline f4 loadPairTwice(const float* p) {
    typedef double d2 __attribute__((vector_size(16)));
    double pair;
    std::memcpy(&pair, p, sizeof pair);
    const d2 twice = {pair, pair};
    f4 v;
    std::memcpy(&v, &twice, sizeof v);
    return v;
}

// Lanes N..N+3 of the eight lanes {a0..a3, b0..b3} (EXT on arm64).
template <int N> QUESSA_ALWAYS_INLINE inline f4 extract(f4 a, f4 b) {
    return QUESSA_SHUFFLE(a, b, N, N + 1, N + 2, N + 3);
}

// acc + a * c[L], the product rounded first (FMUL by element, then FADD).
template <int L> QUESSA_ALWAYS_INLINE inline f4 mulAddLane(f4 acc, f4 a, f4 c) {
    return acc + a * splat(c[L]);
}

// acc - a * c[L], the product rounded first (FMUL by element, then FSUB).
template <int L> QUESSA_ALWAYS_INLINE inline f4 mulSubLane(f4 acc, f4 a, f4 c) {
    return acc - a * splat(c[L]);
}

// arm64: the half-band filters build their windows with extract from whole vectors loaded in
// pairs (see path::HalfBandBlocks). SSE2 has no single instruction for it, so x86-64
// loads each window unaligned.
#if defined(__aarch64__)
constexpr bool kExtractWindows = true;
#else
constexpr bool kExtractWindows = false;
#endif

// The four lanes of an f4 live in one register.
constexpr bool kLanesInOneRegister = true;

} // namespace vector
#endif

} // namespace quessa::simd
