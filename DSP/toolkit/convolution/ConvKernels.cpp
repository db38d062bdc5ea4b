#include "ConvKernels.h"

#include "toolkit/core/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#define QUELLAN_CONV_X86 1
#endif

namespace Orv::Dax::TK::Conv::Impl
{
namespace
{
// Split-layout sums, written once on vectors of eight floats and compiled for
// AVX2 with FMA and for the baseline. Vectors pass by reference only, so that the two
// compilations share one calling convention.
typedef float V8 __attribute__((vector_size(32)));
#define QUELLAN_CONV_INLINE inline __attribute__((always_inline))

QUELLAN_CONV_INLINE void Ld(V8& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}
QUELLAN_CONV_INLINE void St(float* p, const V8& v)
{
    std::memcpy(p, &v, sizeof v);
}

// DC and Nyquist share position 0 as two real values.
QUELLAN_CONV_INLINE void SumDcAndNyquist(float* out, const float* const* x, const float* const* h, int count, int m)
{
    float dc = 0.0f, nyquist = 0.0f;
    for (int t = 0; t < count; ++t)
    {
        dc += x[t][0] * h[t][0];
        nyquist += x[t][m] * h[t][m];
    }
    out[0] = dc;
    out[m] = nyquist;
}

// Four vectors of bins (32 bins) per pass over the terms: eight running sums.
QUELLAN_CONV_INLINE void SplitSumBody(float* out, const float* const* x, const float* const* h, int count, int n,
                                      int from, int to)
{
    const int m = n / 2;
    for (int v = from; v < to; v += 32)
    {
        V8 r[4] = {}, i[4] = {};
        for (int t = 0; t < count; ++t)
        {
            const float* xr = x[t] + v;
            const float* hr = h[t] + v;
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q)
            {
                V8 a, b, c, d;
                Ld(a, xr + 8 * q);
                Ld(b, xr + m + 8 * q);
                Ld(c, hr + 8 * q);
                Ld(d, hr + m + 8 * q);
                r[q] += a * c;
                r[q] -= b * d;
                i[q] += a * d;
                i[q] += b * c;
            }
        }
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q)
        {
            St(out + v + 8 * q, r[q]);
            St(out + m + v + 8 * q, i[q]);
        }
    }
    if (from == 0)
        SumDcAndNyquist(out, x, h, count, m);
}

#if defined(QUELLAN_CONV_X86)
typedef float V16 __attribute__((vector_size(64)));

// The same 32 bins a pass in two sixteen-float vectors. Each product is added
// on its own, so where the processor has fused multiply-adds every term costs
// one; that rounds a little differently from the baseline (rounding level).
__attribute__((target("avx512f"))) void SplitSumAvx512(float* out, const float* const* x, const float* const* h,
                                                      int count, int n, int from, int to)
{
    const int m = n / 2;
    for (int v = from; v < to; v += 32)
    {
        V16 r0 = {}, r1 = {}, i0 = {}, i1 = {};
        for (int t = 0; t < count; ++t)
        {
            const float* xr = x[t] + v;
            const float* hr = h[t] + v;
            V16 a, b, c, d;
            std::memcpy(&a, xr, sizeof a);
            std::memcpy(&b, xr + m, sizeof b);
            std::memcpy(&c, hr, sizeof c);
            std::memcpy(&d, hr + m, sizeof d);
            r0 += a * c;
            r0 -= b * d;
            i0 += a * d;
            i0 += b * c;
            std::memcpy(&a, xr + 16, sizeof a);
            std::memcpy(&b, xr + m + 16, sizeof b);
            std::memcpy(&c, hr + 16, sizeof c);
            std::memcpy(&d, hr + m + 16, sizeof d);
            r1 += a * c;
            r1 -= b * d;
            i1 += a * d;
            i1 += b * c;
        }
        std::memcpy(out + v, &r0, sizeof r0);
        std::memcpy(out + v + 16, &r1, sizeof r1);
        std::memcpy(out + m + v, &i0, sizeof i0);
        std::memcpy(out + m + v + 16, &i1, sizeof i1);
    }
    if (from == 0)
        SumDcAndNyquist(out, x, h, count, m);
}
#endif

void SplitSumGeneric(float* out, const float* const* x, const float* const* h, int count, int n, int from, int to)
{
    SplitSumBody(out, x, h, count, n, from, to);
}

#if defined(QUELLAN_CONV_X86)
__attribute__((target("avx2,fma"))) void SplitSumAvx2(float* out, const float* const* x, const float* const* h,
                                                  int count, int n, int from, int to)
{
    SplitSumBody(out, x, h, count, n, from, to);
}

using SplitSumFn = void (*)(float*, const float* const*, const float* const*, int, int, int, int);

SplitSumFn ChooseSplitSum()
{
    if (Cpu::Has(Cpu::Level::Avx512))
        return SplitSumAvx512;
    return Cpu::Has(Cpu::Level::Avx2) ? SplitSumAvx2 : SplitSumGeneric;
}
#endif
} // namespace

void SplitSpectrumSumRange(float* out, const float* const* x, const float* const* h, int count, int n, int from,
                           int to)
{
#if defined(QUELLAN_CONV_X86)
    ChooseSplitSum()(out, x, h, count, n, from, to);
#else
    SplitSumGeneric(out, x, h, count, n, from, to);
#endif
}

void SplitSpectrumSum(float* out, const float* const* x, const float* const* h, int count, int n)
{
    SplitSpectrumSumRange(out, x, h, count, n, 0, n / 2);
}

} // namespace Orv::Dax::TK::Conv::Impl
