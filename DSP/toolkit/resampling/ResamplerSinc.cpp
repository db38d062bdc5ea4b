/*
 * Computes each output as a direct sum of source samples under a windowed sinc. MakeSincGrid
 * reduces the two rates to whole step counts, BuildSincKernel tabulates half of the symmetric
 * kernel on that grid, and Resample mirrors it for the other half. The helpers keep no state; the
 * class owns the table, allocated in Initialize and refilled by each Resample whose kernel fits.
 */
#include "ResamplerSinc.h"

#include "toolkit/core/Utils.h"

#include <algorithm>
#include <cassert>

namespace Orv::Dax::TK
{
namespace
{
// Euclid's algorithm. If one argument is zero the other is returned, so two zeros give 0, which
// MakeSincGrid replaces with 1 before dividing.
int GreatestCommonDivisor(int a, int b)
{
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    while (b != 0)
    {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}
} // namespace

SincGrid MakeSincGrid(float inRate, float outRate, int taps)
{
    SincGrid grid;
    grid.g = GreatestCommonDivisor(int(inRate + 0.5f), int(outRate + 0.5f));
    if (grid.g <= 0)
        grid.g = 1;
    // For 48000 to 44100, g is 300, L is 147 and M is 160; 32 taps then make N 4704.
    grid.L = int(outRate) / grid.g;
    grid.M = int(inRate) / grid.g;
    grid.N = taps * grid.L;
    return grid;
}

void BuildSincKernel(const SincGrid& grid, float* table)
{
    const int L = grid.L;
    const int N = grid.N;
    if (N <= 0)
        return;
    // The sinc's limit at zero, set apart because the loop's formula divides by i.
    table[0] = 1.0f;
    const int twoL = 2 * L;
    const float lOverPi = float(L) / 3.1415927f;
    for (int i = 1; i < N; ++i)
    {
        // The angle stays inside one turn, where the polynomial sine holds.
        const float angle = float(i % twoL) / float(twoL) * 6.2831855f;
        const float sinc = Utils::FastSin(angle) * lOverPi / float(i);
        const float window = 0.5f * Utils::FastCos(float(i) * 3.1415927f / float(N)) + 0.5f;
        table[i] = sinc * window;
    }
}

ResamplerSinc::~ResamplerSinc()
{
    Deinitialize();
}

void ResamplerSinc::Initialize(float outRate, int tapCount)
{
    Deinitialize();
    outputRate = outRate;
    taps = tapCount;
    tableCapacity = std::max<std::int64_t>(1, std::int64_t(float(tapCount) * outRate));
    table = new float[std::size_t(tableCapacity)];
    initialized = true;
}

void ResamplerSinc::Deinitialize()
{
    delete[] table;
    table = nullptr;
    tableCapacity = 0;
    initialized = false;
}

void ResamplerSinc::Resample(const float* src, float inRate, int srcCount, float* dst, float outRate,
                             int dstCount)
{
    const SincGrid grid = MakeSincGrid(inRate, outRate, taps);
    if (grid.N <= 0 || grid.N > tableCapacity)
    {
        // A kernel that does not fit would write past the table.
        assert(false && "ResamplerSinc: output rate differs from the one given to Initialize");
        std::fill(dst, dst + std::max(0, dstCount), 0.0f);
        return;
    }
    BuildSincKernel(grid, table);

    const std::int64_t L = grid.L;
    const std::int64_t N = grid.N;
    for (int i = 0; i < dstCount; ++i)
    {
        // 64 bits are needed: with M at 160 the product passes the int range after about 13.4
        // million outputs.
        const std::int64_t pos = std::int64_t(i) * grid.M;
        const std::int64_t first = std::max<std::int64_t>(0, (pos - N) / L + 1);
        // Keeps j * L - pos at most N - 1, the last table entry. With L 147, N 4704 and pos 16000,
        // j stops at 140, which reads entry 4580.
        const std::int64_t last = std::min<std::int64_t>(srcCount - 1, (pos + N - 1) / L);
        float sum = 0.0f;
        for (std::int64_t j = first; j <= last; ++j)
        {
            const std::int64_t k = pos - j * L;
            sum += src[j] * table[k < 0 ? -k : k];
        }
        dst[i] = sum;
    }
}
} // namespace Orv::Dax::TK
