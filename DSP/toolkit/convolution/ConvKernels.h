#pragma once

// Inner loops shared by the convolution engines.

#include <cstring>


namespace Orv::Dax::TK::Conv::Impl
{
// What a core did with a response it was given.
enum class Attach
{
    Refused,      // response unusable; the core is unchanged
    Swapped,      // the running state carries on with the new response
    Reconfigured, // first response or another shape: fresh, cleared state
};

// out = sum over i < count of x[i] * h[i], on spectra in the layout of
// FFT::SplitReal (n floats: n/2 real parts, then n/2 imaginary parts; position
// 0 holds DC and Nyquist, both real). The sums stay in registers across all
// the terms and out is written once. n is a power of two of at least 64.
// Each product is added on its own, in term order; the vector kernels fuse
// the multiply with its add where the processor can (rounding level apart
// from the baseline).
void SplitSpectrumSum(float* out, const float* const* x, const float* const* h, int count, int n);
// The same over positions from .. to - 1 only (multiples of 32, to <= n/2);
// the rest of out is left alone.
void SplitSpectrumSumRange(float* out, const float* const* x, const float* const* h, int count, int n, int from,
                           int to);

// dst[0 .. count) += src[0 .. count).
inline void AddInto(float* __restrict dst, const float* __restrict src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] += src[i];
}

// Adds count samples into a ring of ringSize floats at position pos, wrapping.
inline void AddIntoRing(float* ring, int ringSize, int pos, const float* src, int count)
{
    const int first = count < ringSize - pos ? count : ringSize - pos;
    AddInto(ring + pos, src, first);
    if (first < count)
        AddInto(ring, src + first, count - first);
}

// Moves count samples out of a ring starting at pos (wrapping) and clears
// what was taken.
inline void TakeFromRing(float* ring, int ringSize, int pos, float* dst, int count)
{
    const int first = count < ringSize - pos ? count : ringSize - pos;
    std::memcpy(dst, ring + pos, sizeof(float) * std::size_t(first));
    std::memset(ring + pos, 0, sizeof(float) * std::size_t(first));
    if (first < count)
    {
        std::memcpy(dst + first, ring, sizeof(float) * std::size_t(count - first));
        std::memset(ring, 0, sizeof(float) * std::size_t(count - first));
    }
}

} // namespace Orv::Dax::TK::Conv::Impl
