#include "OversampleSinc2X.h"

#include "toolkit/core/CpuFeatures.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace Orv::Dax::TK
{
OversampleSinc2X::~OversampleSinc2X()
{
    if (initialized)
        Deinitialize();
}

void OversampleSinc2X::Initialize()
{
    if (initialized)
        Deinitialize();
    // One design for every user and rate: the cutoff scales with the rate the
    // filters run at.
    std::vector<float> h(scTaps);
    Filter::FilterLinearPhaseLP::DesignKernel(h.data(), scTaps, scCutoffHz, scDesignRateHz);
    for (auto* taps : {&upEvenTaps, &upOddTaps, &downEvenTaps, &downOddTaps})
        taps->ResizeCleared(scPhaseTaps);
    // 2 x h is exact, so the products are those of the doubled stuffed input.
    for (int j = 0; j < scTaps / 2; ++j)
    {
        const float even = h[std::size_t(2 * j)];
        const float odd = h[std::size_t(2 * j + 1)];
        upEvenTaps[j] = 2.0f * even;
        upOddTaps[j] = 2.0f * odd;
        downEvenTaps[j] = even;
        downOddTaps[j + 1] = odd;
    }
    using Conv::Impl::FoldsSymmetrically;
    foldUp = FoldsSymmetrically(upEvenTaps.Data(), 1, 128) && FoldsSymmetrically(upOddTaps.Data(), 0, 127);
    foldDown = FoldsSymmetrically(downEvenTaps.Data(), 1, 128) && FoldsSymmetrically(downOddTaps.Data(), 1, 129);
    initialized = true;
}

void OversampleSinc2X::SetMaxBufferSize(int maxBlock)
{
    maxBlockSize = maxBlock > 0 ? maxBlock : 0;
    for (auto* history : {&upHistory, &downEvenHistory, &downOddHistory})
        history->Allocate(scPhaseTaps, maxBlockSize);
}

void OversampleSinc2X::Reset()
{
    for (auto* history : {&upHistory, &downEvenHistory, &downOddHistory})
        history->Clear();
}

void OversampleSinc2X::Upsample(const float* in, float* out, int n)
{
    // Without taps or buffers (not initialised, or no maximum block yet) the
    // output is silence.
    const int limit = upHistory.Empty() || upEvenTaps.Empty() ? 0 : maxBlockSize;
    // Blocks beyond the maximum are taken in pieces rather than overrun.
    while (n > 0)
    {
        const int m = n < limit ? n : limit;
        if (m == 0)
        {
            std::memset(out, 0, sizeof(float) * std::size_t(2 * n));
            return;
        }
        const float* x = upHistory.Append(in, m);
        const bool folded = foldUp && Cpu::FastKernels() && Conv::Impl::FoldedSymmetricAvailable();
        float even[32], odd[32];
        for (int i = 0; i < m; i += 32)
        {
            if (folded)
                Conv::Impl::FirSharedFolded32(x + i, upEvenTaps.Data(), upOddTaps.Data(), even, odd);
            else
                Conv::Impl::FirShared32(x + i, upEvenTaps.Data(), upOddTaps.Data(), scPhaseTaps, even, odd);
            const int count = m - i < 32 ? m - i : 32;
            for (int l = 0; l < count; ++l)
            {
                out[2 * (i + l)] = even[l];
                out[2 * (i + l) + 1] = odd[l];
            }
        }
        in += m;
        out += 2 * m;
        n -= m;
    }
}

void OversampleSinc2X::SkipUpsample(const float* in, int n)
{
    if (upHistory.Empty() || maxBlockSize <= 0)
        return;
    for (int done = 0; done < n; done += maxBlockSize)
        upHistory.Append(in + done, n - done < maxBlockSize ? n - done : maxBlockSize);
}

void OversampleSinc2X::UpKernel(float* kernel) const
{
    for (int j = 0; j < scTaps / 2; ++j)
    {
        kernel[2 * j] = upEvenTaps.Empty() ? 0.0f : upEvenTaps[j];
        kernel[2 * j + 1] = upOddTaps.Empty() ? 0.0f : upOddTaps[j];
    }
}

void OversampleSinc2X::Downsample(const float* in, float* out, int n)
{
    // Without taps or buffers (not initialised, or no maximum block yet) the
    // output is silence.
    const int limit = downEvenHistory.Empty() || downEvenTaps.Empty() ? 0 : maxBlockSize;
    while (n > 0)
    {
        const int m = n < limit ? n : limit;
        if (m == 0)
        {
            std::memset(out, 0, sizeof(float) * std::size_t(n));
            return;
        }
        const float* even = downEvenHistory.Append(in, m, 2);
        const float* odd = downOddHistory.Append(in + 1, m, 2);
        const bool folded = foldDown && Cpu::FastKernels() && Conv::Impl::FoldedSymmetricAvailable();
        float evenPart[32], oddPart[32];
        for (int i = 0; i < m; i += 32)
        {
            if (folded)
            {
                Conv::Impl::FirPairFolded32(even + i, downEvenTaps.Data(), odd + i, downOddTaps.Data(), evenPart);
                const int count = m - i < 32 ? m - i : 32;
                std::memcpy(out + i, evenPart, sizeof(float) * std::size_t(count));
                continue;
            }
            Conv::Impl::FirPair32(even + i, downEvenTaps.Data(), odd + i, downOddTaps.Data(), scPhaseTaps, evenPart,
                                  oddPart);
            const int count = m - i < 32 ? m - i : 32;
            for (int l = 0; l < count; ++l)
                out[i + l] = evenPart[l] + oddPart[l];
        }
        in += 2 * m;
        out += m;
        n -= m;
    }
}

void OversampleSinc2X::Deinitialize()
{
    for (auto* taps : {&upEvenTaps, &upOddTaps, &downEvenTaps, &downOddTaps})
        taps->Free();
    for (auto* history : {&upHistory, &downEvenHistory, &downOddHistory})
        history->Free();
    maxBlockSize = 0;
    initialized = false;
}
} // namespace Orv::Dax::TK
