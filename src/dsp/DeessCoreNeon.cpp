// The oversampled path compiled for NEON (armhf only, built with -mfpu=neon): the same code as
// DeessCore.cpp's baseline, on NEON registers four lanes at a time instead of lane by lane in
// VFP registers. DeessCore::prepare chooses it where the processor reports NEON; the library
// itself still loads and runs on ARMv7 processors with VFPv3-D16 only. Nothing in this file may
// run before that choice, so it holds only this function: every helper it uses is always
// inlined into it.
#include "dsp/DeessCorePath.h"

#if !defined(__ARM_NEON)
#error "DeessCoreNeon.cpp must be compiled with NEON enabled"
#endif

namespace quessa {

void DeessCore::runOversampledNeon(const float* inL, const float* inR, float* outL, float* outR,
                                   int32_t frames) {
    runOversampledBody<simd::Isa>(inL, inR, outL, outR, frames);
}

} // namespace quessa
