#pragma once

// Base-2 logarithm and power for the gain computer, which needs them every 8 processing
// frames while the band is loud: inline, without a library call, and accurate to a few units
// in the last place of single precision (the tests bound both against the library).

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quessa {

// A table of coefficients, read as it is. On arm64 a float that is not a short immediate takes up
// to three instructions to build (MOV, MOVK, FMOV) where LDP loads two from a table; the empty
// asm hides the table's address, so the compiler loads the coefficients instead of folding them
// back into immediates. Elsewhere the table folds into constants as usual.
inline const float* coefficientTable(const float* table) {
#if defined(__aarch64__)
    __asm__("" : "+r"(table));
#endif
    return table;
}

// log2(x) for a finite, positive, normal x (+inf gives 128). The mantissa is brought to
// [sqrt(1/2), sqrt(2)) and log(m) = 2 atanh(t), t = (m - 1) / (m + 1), |t| <= 0.172, by its
// series to t^9 (the next term is below 1e-9).
inline float log2Normal(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int32_t exponent = static_cast<int32_t>(bits >> 23) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy(&m, &bits, sizeof m);
    if (m > 1.41421356f) {
        m *= 0.5f;
        exponent += 1;
    }
    static constexpr float kSeries[5] = {0.33333333f, 0.2f, 0.14285715f, 0.11111111f,
                                         2.88539008f}; // 1/3, 1/5, 1/7, 1/9, 2 / ln 2
    const float* c = coefficientTable(kSeries);
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float series = 1.0f + t2 * (c[0] + t2 * (c[1] + t2 * (c[2] + t2 * c[3])));
    return static_cast<float>(exponent) + c[4] * t * series;
}

// 2^y for y in [-125, 125]: y = k + f with k the nearest integer and |f| <= 1/2, 2^f by its
// Taylor series to f^7 (remainder below 6e-9), 2^k put into the exponent.
inline float exp2Bounded(float y) {
    const int32_t k = static_cast<int32_t>(y < 0.0f ? y - 0.5f : y + 0.5f);
    const float f = y - static_cast<float>(k);
    static constexpr float kTaylor[7] = {
        0.69314718f,   0.24022651f,    0.05550411f,  0.0096181291f,
        0.0013333558f, 0.00015403530f, 1.5252734e-5f}; // ln(2)^n / n!
    const float* c = coefficientTable(kTaylor);
    const float p =
        1.0f +
        f * (c[0] + f * (c[1] + f * (c[2] + f * (c[3] + f * (c[4] + f * (c[5] + f * c[6]))))));
    uint32_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    bits += static_cast<uint32_t>(k) << 23;
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

// a * b + c rounded once, as std::fmaf, for results in float's normal range. Where the target
// has no fused multiply-add instruction (x86-64 without FMA, armhf's VFPv3) std::fmaf is a
// library call that emulates it; here the product is formed exactly in double (24 + 24 bits
// fit in 53), the sum rounded once to double, and its rounding error found exactly (TwoSum).
// Rounding that double to float gives the fused result unless it lies exactly halfway between
// two floats while the double sum was inexact; it is then moved one double step towards the
// exact sum, to the side the fused result rounds to.
inline float fusedMulAdd(float a, float b, float c) {
#if defined(__FP_FAST_FMAF)
    return std::fmaf(a, b, c);
#else
    const double p = static_cast<double>(a) * static_cast<double>(b);
    const double addend = static_cast<double>(c);
    double s = p + addend;
    const double addendPart = s - p;
    const double error = (p - (s - addendPart)) + (addend - addendPart);
    uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    // The 29 bits a double has beyond a float: exactly half a float step.
    if ((bits & 0x1fffffffu) == 0x10000000u && error != 0.0) {
        bits = (error > 0.0) == (s > 0.0) ? bits + 1 : bits - 1;
        std::memcpy(&s, &bits, sizeof s);
    }
    return static_cast<float>(s);
#endif
}

} // namespace quessa
