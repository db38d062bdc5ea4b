/*
 * Converts between a base rate and twice that rate by splitting one linear-phase low-pass into its
 * even and odd taps, so each output costs one filter's worth of products without ever stuffing
 * zeros. Initialize designs the taps and SetMaxBufferSize sizes the histories; until both have
 * run, Upsample and Downsample write silence. Each direction carries its own histories from call
 * to call, so the stream may be cut into calls of varying length. Downsample chooses per piece
 * between direct FIR kernels and a block convolution core, which it primes again from the
 * histories after a direct piece.
 */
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
    // A repeated Initialize goes through Deinitialize, which also frees the histories and zeroes
    // the maximum block, so SetMaxBufferSize has to follow it again.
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
        // Only every second high-rate input would be nonzero after stuffing, so the factor 2
        // restores unity passband gain.
        upEvenTaps[j] = 2.0f * even;
        upOddTaps[j] = 2.0f * odd;
        downEvenTaps[j] = even;
        // The odd taps sit one place later because out[i] sums h[k] in[2i - k]: h[1] meets in[2i -
        // 1], which is entry i - 1 of the odd stream, hence tap 1.
        downOddTaps[j + 1] = odd;
    }
    using Conv::Impl::FoldsSymmetrically;
    // With N = scTaps the kernel has h[N - k] = h[k]. Even tap j therefore mirrors N/2 - j, odd
    // tap j mirrors N/2 - 1 - j, and the shifted odd taps mirror N/2 + 1 - j. The folded kernels
    // run only if the stored taps pass this check.
    foldUp = FoldsSymmetrically(upEvenTaps.Data(), 1, 128) && FoldsSymmetrically(upOddTaps.Data(), 0, 127);
    foldDown = FoldsSymmetrically(downEvenTaps.Data(), 1, 128) && FoldsSymmetrically(downOddTaps.Data(), 1, 129);
    const int block = Conv::Impl::LargeBlockCore::scBlockSize;
    downPhases[0] = std::make_unique<Conv::Impl::UniformSegmentedIR>(downEvenTaps.Data(), scPhaseTaps, block, 2 * block);
    downPhases[1] = std::make_unique<Conv::Impl::UniformSegmentedIR>(downOddTaps.Data(), scPhaseTaps, block, 2 * block);
    downCore.Attach(*downPhases[0], *downPhases[1], Conv::Impl::LargeBlockCore::Pair::SummedOutput);
    // Holds the even phase's replay block followed by the odd phase's.
    downReplay.ResizeCleared(2 * block);
    downDiscard.Resize(block);
    downLarge = false;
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
    // The core needs no clearing here: with downLarge false, the next large piece clears and
    // primes it.
    for (auto* history : {&upHistory, &downEvenHistory, &downOddHistory})
        history->Clear();
    downLarge = false;
}

void OversampleSinc2X::Upsample(const float* in, float* out, int n)
{
    // Without taps or buffers (not initialised, or no maximum block yet) the
    // output is silence.
    const int limit = upHistory.Empty() || upEvenTaps.Empty() ? 0 : maxBlockSize;
    // Blocks beyond the maximum are taken in pieces rather than overrun.
    while (n > 0)
    {
        // With a limit of 512, n = 1200 runs as 512, 512 and 176.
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
            // The kernels work on 32 frames at a time, so the last group goes through locals and
            // only its valid part is copied: m = 40 gives 32, then 8.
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

// Advances the history without computing output, so a later Upsample continues as if the skipped
// input had been filtered.
void OversampleSinc2X::SkipUpsample(const float* in, int n)
{
    if (upHistory.Empty() || maxBlockSize <= 0)
        return;
    for (int done = 0; done < n; done += maxBlockSize)
        upHistory.Append(in + done, n - done < maxBlockSize ? n - done : maxBlockSize);
}

// Interleaves the phases back into one kernel of scTaps values, including the factor 2; all zeros
// before Initialize.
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
        // n counts output frames, so in holds 2n samples. The returned pointers address the new
        // samples, with the history directly before them, which DownLarge relies on.
        const float* even = downEvenHistory.Append(in, m, 2);
        const float* odd = downOddHistory.Append(in + 1, m, 2);
        // Calls of whole blocks: shorter ones would pay a transform pair
        // per piece.
        if (Cpu::FastKernels() && m >= Conv::Impl::LargeBlockCore::scBlockSize && downCore.HasResponse())
        {
            DownLarge(even, odd, out, m);
            in += 2 * m;
            out += m;
            n -= m;
            continue;
        }
        // The core does not see samples filtered directly, so its state is stale from here on and
        // must be rebuilt before its next use.
        downLarge = false;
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

void OversampleSinc2X::DownLarge(const float* even, const float* odd, float* out, int m)
{
    if (!downLarge)
    {
        // A block of silence ending in the phases' histories: the taps
        // reach no further back, and the core is left at a block's start.
        const int block = Conv::Impl::LargeBlockCore::scBlockSize;
        float* e = downReplay.Data();
        float* o = e + block;
        std::memset(e, 0, sizeof(float) * std::size_t(2 * block));
        // Needs scPhaseTaps <= block. The histories are appended to on both paths, so they hold
        // the right past whichever path ran last.
        std::memcpy(e + block - scPhaseTaps, even - scPhaseTaps, sizeof(float) * std::size_t(scPhaseTaps));
        std::memcpy(o + block - scPhaseTaps, odd - scPhaseTaps, sizeof(float) * std::size_t(scPhaseTaps));
        downCore.Clear();
        // This output belongs to frames already delivered, so it is thrown away; only the core's
        // state matters.
        downCore.ProcessSummed(e, o, downDiscard.Data(), block);
        downLarge = true;
    }
    downCore.ProcessSummed(even, odd, out, m);
}

void OversampleSinc2X::Deinitialize()
{
    for (auto* taps : {&upEvenTaps, &upOddTaps, &downEvenTaps, &downOddTaps})
        taps->Free();
    for (auto* history : {&upHistory, &downEvenHistory, &downOddHistory})
        history->Free();
    // The core is attached to the two phase responses, so it is detached before they are
    // destroyed.
    downCore.Detach();
    for (auto& phase : downPhases)
        phase.reset();
    downReplay.Free();
    downDiscard.Free();
    downLarge = false;
    maxBlockSize = 0;
    initialized = false;
}
} // namespace Orv::Dax::TK
