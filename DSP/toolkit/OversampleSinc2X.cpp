/*
 * Doubles or halves the sample rate with one low-pass per direction, both working on the 2x
 * stream. Initialize has to come before SetMaxBufferSize, because initialising again frees the
 * buffers and sets the maximum to 0. Until a positive maximum is set, both directions write
 * silence.
 */
#include "OversampleSinc2X.h"

#include <cstring>
#include <initializer_list>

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
    for (auto* filter : {&upFilter, &downFilter})
    {
        filter->SetCutoff(scCutoffHz);
        filter->SetTaps(scTaps);
        filter->Initialize();
    }
    // One design for every user and rate: the cutoff scales with the rate the
    // filters run at.
    upFilter.SetSampleRate(scDesignRateHz);
    upFilter.UpdateFilter();
    downFilter.SetSampleRate(scDesignRateHz);
    downFilter.UpdateFilter();
    initialized = true;
}

void OversampleSinc2X::SetMaxBufferSize(int maxBlock)
{
    maxBlockSize = maxBlock > 0 ? maxBlock : 0;
    upBuffer.ResizeCleared(2 * maxBlockSize);
    downBuffer.ResizeCleared(2 * maxBlockSize);
    // The filters see two samples per base-rate sample, hence the doubled size.
    upFilter.SetMaxBufferSize(2 * maxBlockSize);
    downFilter.SetMaxBufferSize(2 * maxBlockSize);
}

void OversampleSinc2X::Reset()
{
    upFilter.Reset();
    downFilter.Reset();
    upBuffer.Clear();
    downBuffer.Clear();
}

void OversampleSinc2X::Upsample(const float* in, float* out, int n)
{
    // Blocks beyond the maximum are taken in pieces rather than overrun.
    while (n > 0)
    {
        const int m = n < maxBlockSize ? n : maxBlockSize;
        // With no buffer n would never shrink and the loop would not end, so the rest of the
        // output is zeroed.
        if (m == 0)
        {
            std::memset(out, 0, sizeof(float) * std::size_t(2 * n));
            return;
        }
        float* u = upBuffer.Data();
        // Zero-stuffing halves the level; the factor 2 restores it.
        for (int i = 0; i < m; ++i)
        {
            u[2 * i] = 2.0f * in[i];
            u[2 * i + 1] = 0.0f;
        }
        // With a maximum of 64, n = 150 runs as 64, 64 and 22. Output advances twice as fast as
        // input, so out must not overlap input still to be read.
        upFilter.Process(u, out, 2 * m);
        in += m;
        out += 2 * m;
        n -= m;
    }
}

void OversampleSinc2X::Downsample(const float* in, float* out, int n)
{
    while (n > 0)
    {
        const int m = n < maxBlockSize ? n : maxBlockSize;
        if (m == 0)
        {
            std::memset(out, 0, sizeof(float) * std::size_t(n));
            return;
        }
        float* d = downBuffer.Data();
        // Filtering precedes the dropping of odd samples, as content above the new half rate would
        // otherwise fold back. The even samples kept match the positions where Upsample places its
        // input.
        downFilter.Process(in, d, 2 * m);
        for (int i = 0; i < m; ++i)
            out[i] = d[2 * i];
        in += 2 * m;
        out += m;
        n -= m;
    }
}

void OversampleSinc2X::Deinitialize()
{
    upBuffer.Free();
    downBuffer.Free();
    maxBlockSize = 0;
    upFilter.Deinitialize();
    downFilter.Deinitialize();
    initialized = false;
}
} // namespace Orv::Dax::TK
