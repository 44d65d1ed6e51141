// Whether the processor runs the 256-bit vector builds of the audio
// decoders' inner loops (AVX2 and FMA, the x86-64-v3 level). Those builds
// exist only where GCC compiles for x86-64; elsewhere the baseline runs.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LOOPSMITH_WIDE_VECTORS 1
// A function built for x86-64-v3 with everything it calls inlined into it.
#define LOOPSMITH_WIDE_TARGET __attribute__((target("arch=x86-64-v3"), flatten))
#else
#define LOOPSMITH_WIDE_VECTORS 0
#endif

namespace dvdaudio {

inline bool WideVectorsAvailable() {
#if LOOPSMITH_WIDE_VECTORS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

}  // namespace dvdaudio
