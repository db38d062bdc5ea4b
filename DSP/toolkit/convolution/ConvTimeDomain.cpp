#include "ConvTimeDomain.h"

#include "toolkit/core/CpuFeatures.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUELLAN_TD_X86 1
#endif

namespace Orv::Dax::TK::Conv::Impl
{
namespace
{
inline void MultiplyAdd(float* __restrict dst, const float* __restrict src, float x, int count)
{
    dst = static_cast<float*>(__builtin_assume_aligned(dst, 16));
    src = static_cast<const float*>(__builtin_assume_aligned(src, 16));
    for (int i = 0; i < count; ++i)
        dst[i] += x * src[i];
}

// Four consecutive inputs into the ring from an aligned index c: input j
// uses copy j (taps shifted by j), so all four share the same aligned ring
// vectors. Each ring value receives its four products one after another, in
// input order, exactly as four single-sample passes would add them; every
// vector width below keeps that order, so all round alike.
// Zero-stuffed streams (the 2x up-sampler's) have every other input at zero:
// their products would add exact zeros, so they are skipped.
inline bool OddInputsZero(const float* x)
{
    return x[1] == 0.0f && x[3] == 0.0f;
}

void MultiplyAdd4Scalar(float* __restrict dst, const float* const* copies, const float* x, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float r = dst[i];
        r += x[0] * copies[0][i];
        r += x[1] * copies[1][i];
        r += x[2] * copies[2][i];
        r += x[3] * copies[3][i];
        dst[i] = r;
    }
}

#if defined(QUELLAN_TD_X86)
void MultiplyAdd4Sse(float* __restrict dst, const float* const* copies, const float* x, int count)
{
    const float* c0 = copies[0];
    const float* c1 = copies[1];
    const float* c2 = copies[2];
    const float* c3 = copies[3];
    const __m128 x0 = _mm_set1_ps(x[0]), x2 = _mm_set1_ps(x[2]);
    if (OddInputsZero(x))
    {
        for (int i = 0; i < count; i += 4)
        {
            __m128 r = _mm_load_ps(dst + i);
            r = _mm_add_ps(r, _mm_mul_ps(x0, _mm_load_ps(c0 + i)));
            r = _mm_add_ps(r, _mm_mul_ps(x2, _mm_load_ps(c2 + i)));
            _mm_store_ps(dst + i, r);
        }
        return;
    }
    const __m128 x1 = _mm_set1_ps(x[1]), x3 = _mm_set1_ps(x[3]);
    for (int i = 0; i < count; i += 4)
    {
        __m128 r = _mm_load_ps(dst + i);
        r = _mm_add_ps(r, _mm_mul_ps(x0, _mm_load_ps(c0 + i)));
        r = _mm_add_ps(r, _mm_mul_ps(x1, _mm_load_ps(c1 + i)));
        r = _mm_add_ps(r, _mm_mul_ps(x2, _mm_load_ps(c2 + i)));
        r = _mm_add_ps(r, _mm_mul_ps(x3, _mm_load_ps(c3 + i)));
        _mm_store_ps(dst + i, r);
    }
}

__attribute__((target("avx"))) void MultiplyAdd4Avx(float* __restrict dst, const float* const* copies,
                                                    const float* x, int count)
{
    const float* c0 = copies[0];
    const float* c1 = copies[1];
    const float* c2 = copies[2];
    const float* c3 = copies[3];
    const __m256 x0 = _mm256_set1_ps(x[0]), x2 = _mm256_set1_ps(x[2]);
    const bool oddZero = OddInputsZero(x);
    const __m256 x1 = _mm256_set1_ps(x[1]), x3 = _mm256_set1_ps(x[3]);
    int i = 0;
    if (oddZero)
    {
        for (; i + 8 <= count; i += 8)
        {
            __m256 r = _mm256_loadu_ps(dst + i);
            r = _mm256_add_ps(r, _mm256_mul_ps(x0, _mm256_loadu_ps(c0 + i)));
            r = _mm256_add_ps(r, _mm256_mul_ps(x2, _mm256_loadu_ps(c2 + i)));
            _mm256_storeu_ps(dst + i, r);
        }
    }
    else
    {
        for (; i + 8 <= count; i += 8)
        {
            __m256 r = _mm256_loadu_ps(dst + i);
            r = _mm256_add_ps(r, _mm256_mul_ps(x0, _mm256_loadu_ps(c0 + i)));
            r = _mm256_add_ps(r, _mm256_mul_ps(x1, _mm256_loadu_ps(c1 + i)));
            r = _mm256_add_ps(r, _mm256_mul_ps(x2, _mm256_loadu_ps(c2 + i)));
            r = _mm256_add_ps(r, _mm256_mul_ps(x3, _mm256_loadu_ps(c3 + i)));
            _mm256_storeu_ps(dst + i, r);
        }
    }
    if (i < count) // one group of four left
    {
        const float* tail[4] = {c0 + i, c1 + i, c2 + i, c3 + i};
        MultiplyAdd4Scalar(dst + i, tail, x, count - i);
    }
}

#endif

using MultiplyAdd4Fn = void (*)(float*, const float* const*, const float*, int);

MultiplyAdd4Fn ChooseMultiplyAdd4()
{
#if defined(QUELLAN_TD_X86)
    return Cpu::Has(Cpu::Level::Avx) ? MultiplyAdd4Avx : MultiplyAdd4Sse;
#else
    return MultiplyAdd4Scalar;
#endif
}
} // namespace

void TimeDomain::AllocateRing()
{
    // A multiple of four keeps every group of four inputs aligned across the
    // wrap.
    ringLength = (maxBlockSize + capacity + 3) & ~3;
    ring.ResizeCleared(ringLength + 3);
    ringPosition = 0;
}

void TimeDomain::SetMaxBlock(int maxBlock)
{
    maxBlockSize = maxBlock > 0 ? maxBlock : 0;
    if (tapCount > 0 && maxBlockSize > 0)
        AllocateRing();
}

void TimeDomain::SetIR(const float* taps, int count)
{
    if (count < 0)
        count = 0;
    if (count > capacity)
    {
        capacity = count;
        // Every copy as long as the longest (copy 3), so that the four-input
        // pass reads the same span from each.
        for (int k = 0; k < 4; ++k)
            copies[k].Resize((capacity + 3 + 3) / 4 * 4);
        if (maxBlockSize > 0)
            AllocateRing();
    }
    tapCount = count;
    for (int k = 0; k < 4; ++k)
    {
        copies[k].Clear();
        if (count > 0)
            std::memcpy(copies[k].Data() + k, taps, sizeof(float) * std::size_t(count));
    }
}

void TimeDomain::Process(const float* in, float* out, int count)
{
    if (ring.Empty() || tapCount == 0)
    {
        std::memset(out, 0, sizeof(float) * std::size_t(count > 0 ? count : 0));
        return;
    }
    const int taps = tapCount;
    float* r = ring.Data();
    const float* copyData[4] = {copies[0].Data(), copies[1].Data(), copies[2].Data(), copies[3].Data()};
    const int groupSpan = (taps + 3 + 3) & ~3;
    int c = ringPosition;
    const MultiplyAdd4Fn multiplyAdd4 = ChooseMultiplyAdd4();
    for (int j = 0; j < count;)
    {
        // Fast path: four inputs from an aligned index.
        if ((c & 3) == 0 && j + 4 <= count)
        {
            const int beforeEnd = ringLength - c;
            if (groupSpan <= beforeEnd)
                multiplyAdd4(r + c, copyData, in + j, groupSpan);
            else
            {
                multiplyAdd4(r + c, copyData, in + j, beforeEnd);
                const float* wrapped[4] = {copyData[0] + beforeEnd, copyData[1] + beforeEnd,
                                           copyData[2] + beforeEnd, copyData[3] + beforeEnd};
                multiplyAdd4(r, wrapped, in + j, groupSpan - beforeEnd);
            }
            j += 4;
            c += 4;
            if (c == ringLength)
                c = 0;
            continue;
        }
        const float x = in[j];
        const int b = taps < ringLength - c ? taps : ringLength - c;
        const int k = c & 3;
        // Products past tap b land on the copy's zero padding or, at the end
        // of the ring, on the spare floats.
        MultiplyAdd(r + (c - k), copies[k].Data(), x, (b + k + 3) & ~3);
        if (b < taps)
        {
            // Wrapped part: the copy whose shift puts tap b on an aligned index.
            const int k2 = (4 - (b & 3)) & 3;
            MultiplyAdd(r, copies[k2].Data() + k2 + b, x, (taps - b + 3) & ~3);
        }
        ++j;
        if (++c == ringLength)
            c = 0;
    }

    const int first = count < ringLength - ringPosition ? count : ringLength - ringPosition;
    std::memcpy(out, r + ringPosition, sizeof(float) * std::size_t(first));
    std::memset(r + ringPosition, 0, sizeof(float) * std::size_t(first));
    if (first < count)
    {
        std::memcpy(out + first, r, sizeof(float) * std::size_t(count - first));
        std::memset(r, 0, sizeof(float) * std::size_t(count - first));
    }
    ringPosition = c;
}

void TimeDomain::Reset()
{
    if (!ring.Empty())
        ring.Clear();
    ringPosition = 0;
}

void TimeDomain::Free()
{
    ring.Free();
    for (auto& copy : copies)
        copy.Free();
    capacity = 0;
    maxBlockSize = 0;
    tapCount = 0;
    ringLength = 0;
    ringPosition = 0;
}
} // namespace Orv::Dax::TK::Conv::Impl
