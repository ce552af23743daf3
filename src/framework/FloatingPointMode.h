// The processor's floating-point mode for one audio block. Denormal numbers
// cost tens to hundreds of cycles each in filters and envelopes that decay
// towards zero; with flush-to-zero set they become 0 at once. The guard saves
// the control register, sets the flush bits and restores exactly the saved
// value when it goes out of scope, also when an exception leaves the block.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace qvx {

#if defined(__aarch64__)
using FpControl = uint64_t;
constexpr FpControl kFlushToZeroBits = FpControl{1} << 24; // FPCR.FZ
#elif defined(__arm__)
using FpControl = uint32_t;
constexpr FpControl kFlushToZeroBits = FpControl{1} << 24; // FPSCR.FZ
#elif defined(__x86_64__) || defined(__i386__)
using FpControl = uint32_t;
// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr FpControl kFlushToZeroBits = (FpControl{1} << 15) | (FpControl{1} << 6);
#else
using FpControl = uint32_t;
constexpr FpControl kFlushToZeroBits = 0; // no known control register
#endif

// Reads the floating-point control register.
inline FpControl readFpControl() noexcept {
#if defined(__aarch64__)
    FpControl value;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(value) : : "memory");
    return value;
#elif defined(__arm__)
    FpControl value;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(value) : : "memory");
    return value;
#elif defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

// Writes the floating-point control register.
inline void writeFpControl(FpControl value) noexcept {
#if defined(__aarch64__)
    __asm__ __volatile__("msr fpcr, %0" : : "r"(value) : "memory");
#elif defined(__arm__)
    __asm__ __volatile__("vmsr fpscr, %0" : : "r"(value) : "memory");
#elif defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(value);
#else
    (void)value;
#endif
}

// Sets flush-to-zero for its lifetime and restores the previous mode after.
class FloatingPointMode {
public:
    FloatingPointMode() noexcept : saved(readFpControl()) {
        writeFpControl(saved | kFlushToZeroBits);
    }
    ~FloatingPointMode() { writeFpControl(saved); }
    FloatingPointMode(const FloatingPointMode&) = delete;
    FloatingPointMode& operator=(const FloatingPointMode&) = delete;

    FpControl savedMode() const noexcept { return saved; }

private:
    FpControl saved;
};

} // namespace qvx
