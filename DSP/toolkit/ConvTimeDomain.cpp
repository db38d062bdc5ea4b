/*
 * Convolves in the time domain by adding each input sample times all taps into a ring, starting at
 * that sample's position. Process then copies out the finished block and clears it, while the tail
 * stays in the ring for later blocks. Four copies of the taps, shifted by 0 to 3 floats, let every
 * multiply-add run on 16-byte boundaries.
 */
#include "ConvTimeDomain.h"

#include <cstring>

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
} // namespace

void TimeDomain::AllocateRing()
{
    // A block of n samples touches n + taps - 1 places, so the ring never overlaps itself while n
    // is at most maxBlockSize.
    ringLength = maxBlockSize + capacity;
    // Rounding a run up to four floats can write up to three past the ring's end.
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
    // Storage only grows; a shorter response reuses it.
    if (count > capacity)
    {
        capacity = count;
        for (int k = 0; k < 4; ++k)
            copies[k].Resize((capacity + k + 3) / 4 * 4);
        if (maxBlockSize > 0)
            AllocateRing();
    }
    tapCount = count;
    for (int k = 0; k < 4; ++k)
    {
        // Stale taps around the new ones would be multiplied in by the rounded runs.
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
    int c = ringPosition;
    for (int j = 0; j < count; ++j)
    {
        const float x = in[j];
        const int b = taps < ringLength - c ? taps : ringLength - c;
        // With c = 6, k is 2: the run starts at r[4] and copy 2 puts tap 0 on r[6].
        const int k = c & 3;
        // Products past tap b land on the copy's zero padding or, at the end
        // of the ring, on the spare floats.
        MultiplyAdd(r + (c - k), copies[k].Data(), x, (b + k + 3) & ~3);
        if (b < taps)
        {
            // Wrapped part: the copy whose shift puts tap b on an aligned index.
            const int k2 = (4 - (b & 3)) & 3;
            // With b = 5, k2 is 3 and tap 5 sits at index 8 of copy 3.
            MultiplyAdd(r, copies[k2].Data() + k2 + b, x, (taps - b + 3) & ~3);
        }
        if (++c == ringLength)
            c = 0;
    }

    // Output waits until all input is read, so in and out may be the same array.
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
