/*
 * Multiplies two interleaved complex spectra bin by bin and adds the products to an accumulator.
 * On x86 a function pointer set at start-up picks the AVX or SSE loop, and both leave the bins
 * that fill no whole vector to the scalar loop, which does all the work on other processors.
 */
#include "ConvKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUELLAN_CONV_X86 1
#endif

namespace Orv::Dax::TK::Conv::Impl
{
namespace
{
// Indices count floats, not bins, so i and to must both be even. With x = 1 + 2i and h = 3 + 4i
// the bin gains 3 - 8 = -5 and 4 + 6 = 10.
inline void ComplexMacScalar(float* __restrict acc, const float* __restrict x, const float* __restrict h, int i,
                             int to)
{
    for (; i < to; i += 2)
    {
        const float xr = x[i], xi = x[i + 1], hr = h[i], hi = h[i + 1];
        acc[i] += xr * hr - xi * hi;
        acc[i + 1] += xr * hi + xi * hr;
    }
}

#if defined(QUELLAN_CONV_X86)
// Two bins per vector: [re0 im0 re1 im1]. re = xRe*hRe - xIm*hIm as
// xRe*hRe + (xIm*hIm)*(-1), which rounds like the scalar form.
void ComplexMacSse(float* __restrict acc, const float* __restrict x, const float* __restrict h, int from, int to)
{
    int i = from;
    // The arguments run from the highest lane down, so the -1 falls on lanes 0 and 2, the real
    // parts.
    const __m128 signs = _mm_set_ps(1.0f, -1.0f, 1.0f, -1.0f);
    for (; i + 4 <= to; i += 4)
    {
        const __m128 xv = _mm_loadu_ps(x + i);
        const __m128 hv = _mm_loadu_ps(h + i);
        const __m128 xRe = _mm_shuffle_ps(xv, xv, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 xIm = _mm_shuffle_ps(xv, xv, _MM_SHUFFLE(3, 3, 1, 1));
        const __m128 hSwap = _mm_shuffle_ps(hv, hv, _MM_SHUFFLE(2, 3, 0, 1));
        // For x = [1 2] and h = [3 4]: [1 1] * [3 4] + [2 2] * [4 3] * [-1 1] = [-5 10].
        const __m128 prod = _mm_add_ps(_mm_mul_ps(xRe, hv), _mm_mul_ps(_mm_mul_ps(xIm, hSwap), signs));
        _mm_storeu_ps(acc + i, _mm_add_ps(_mm_loadu_ps(acc + i), prod));
    }
    ComplexMacScalar(acc, x, h, i, to);
}

// The attribute enables AVX for this function alone, so it may run only after the processor check
// in ChooseComplexMac.
__attribute__((target("avx"))) void ComplexMacAvx(float* __restrict acc, const float* __restrict x,
                                                  const float* __restrict h, int from, int to)
{
    int i = from;
    const __m256 signs = _mm256_set_ps(1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
    for (; i + 8 <= to; i += 8)
    {
        const __m256 xv = _mm256_loadu_ps(x + i);
        const __m256 hv = _mm256_loadu_ps(h + i);
        // These shuffles work within each 128-bit half, so the SSE masks serve unchanged.
        const __m256 xRe = _mm256_shuffle_ps(xv, xv, _MM_SHUFFLE(2, 2, 0, 0));
        const __m256 xIm = _mm256_shuffle_ps(xv, xv, _MM_SHUFFLE(3, 3, 1, 1));
        const __m256 hSwap = _mm256_shuffle_ps(hv, hv, _MM_SHUFFLE(2, 3, 0, 1));
        const __m256 prod = _mm256_add_ps(_mm256_mul_ps(xRe, hv), _mm256_mul_ps(_mm256_mul_ps(xIm, hSwap), signs));
        _mm256_storeu_ps(acc + i, _mm256_add_ps(_mm256_loadu_ps(acc + i), prod));
    }
    // Takes up at the i where the vectors stopped, with at most three bins left.
    ComplexMacScalar(acc, x, h, i, to);
}

using ComplexMacFn = void (*)(float*, const float*, const float*, int, int);

ComplexMacFn ChooseComplexMac()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? ComplexMacAvx : ComplexMacSse;
}

// Chosen once, before main: reading it later needs no synchronisation. Until
// then (a caller among other static initialisers) it is null and SSE runs.
const ComplexMacFn gComplexMac = ChooseComplexMac();
#endif
} // namespace

// acc must not overlap x or h, since the kernels declare all three __restrict.
void ComplexMultiplyAccumulate(float* acc, const float* x, const float* h, int from, int to)
{
#if defined(QUELLAN_CONV_X86)
    (gComplexMac != nullptr ? gComplexMac : ComplexMacSse)(acc, x, h, from, to);
#else
    ComplexMacScalar(acc, x, h, from, to);
#endif
}
} // namespace Orv::Dax::TK::Conv::Impl
