// The oversampled path compiled for NEON (armhf only, built with -mfpu=neon): the same code as
// DeessCore.cpp's baseline, on NEON registers four lanes at a time instead of lane by lane in
// VFP registers. DeessCore::prepare chooses it where the processor reports NEON; the library
// itself still loads and runs on ARMv7 processors with VFPv3-D16 only. Nothing in this file may
// run before that choice, so it holds only these functions: every helper they use is always
// inlined into them.
#include "dsp/DeessCorePath.h"
#include "dsp/PowerCrossfade.h"

#if !defined(__ARM_NEON)
#error "DeessCoreNeon.cpp must be compiled with NEON enabled"
#endif

namespace quessa {

template <bool Mono>
void DeessCore::runOversampledNeon(const float* inL, const float* inR, float* outL, float* outR,
                                   int32_t frames) {
    runOversampledBody<simd::Isa, Mono>(inL, inR, outL, outR, frames);
}

// Both copies, stereo and mono, for DeessCore.cpp's dispatch.
template void DeessCore::runOversampledNeon<false>(const float*, const float*, float*, float*,
                                                   int32_t);
template void DeessCore::runOversampledNeon<true>(const float*, const float*, float*, float*,
                                                  int32_t);

void DeessCore::crossfadeAtRestNeon(float p, const float* wet, const float* dry, float* out,
                                    int32_t from, int32_t to) {
    quessa::crossfadeAtRest<simd::Isa>(p, wet, dry, out, from, to);
}

} // namespace quessa
