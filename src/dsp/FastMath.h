#pragma once

// Base-2 logarithm and power for the gain computer, which needs them every 8 processing
// frames while the band is loud: inline, without a library call, and accurate to a few units
// in the last place of single precision (the tests bound both against the library).

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quessa {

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
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float series =
        1.0f + t2 * (0.33333333f + t2 * (0.2f + t2 * (0.14285715f + t2 * 0.11111111f)));
    return static_cast<float>(exponent) + 2.88539008f * t * series; // 2 / ln 2
}

// 2^y for y in [-125, 125]: y = k + f with k the nearest integer and |f| <= 1/2, 2^f by its
// Taylor series to f^7 (remainder below 6e-9), 2^k put into the exponent.
inline float exp2Bounded(float y) {
    const int32_t k = static_cast<int32_t>(y < 0.0f ? y - 0.5f : y + 0.5f);
    const float f = y - static_cast<float>(k);
    const float p =
        1.0f + f * (0.69314718f +
                    f * (0.24022651f +
                         f * (0.05550411f + f * (0.0096181291f +
                                                 f * (0.0013333558f +
                                                      f * (0.00015403530f + f * 1.5252734e-5f))))));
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
