/*
 * Runs a whole buffer through an optional low-pass in pieces, then through the sinc stage, and
 * last scales the result and zero-fills what was not computed. work holds the filtered source
 * followed by room for the filter's tail, so reading it from prefilterDelay onward gives a signal
 * lined up with the input. Initialize must come first, as it fixes the rates and sizes work.
 */
#include "ResamplerOneShotHQ.h"

#include <algorithm>
#include <cassert>

namespace Orv::Dax::TK
{
namespace
{
constexpr int kChunk = 1024; // samples per low-pass call
}

ResamplerOneShotHQ::~ResamplerOneShotHQ()
{
    Deinitialize();
}

void ResamplerOneShotHQ::Initialize(float inRate, float outRate, int maxLength, int firTaps, int sincTaps)
{
    Deinitialize();
    inputRate = inRate;
    outputRate = outRate;
    if (inRate == outRate)
    {
        passThrough = true;
        initialized = true;
        return;
    }
    prefilterOn = firTaps > 0 && outRate < inRate;
    sinc.Initialize(outRate, sincTaps);
    prefilterDelay = firTaps / 2;
    maximumLength = maxLength;
    if (prefilterOn)
    {
        work = new float[std::size_t(prefilterDelay + maxLength)];
        prefilter.Initialize();
        prefilter.SetCutoff(0.45f * outRate);
        prefilter.SetTaps(firTaps);
        // Source pieces hold up to kChunk samples, but the flush passes prefilterDelay zeros in
        // one call, so the larger of the two must fit.
        prefilter.SetMaxBufferSize(std::max(prefilterDelay, kChunk));
        prefilter.SetSampleRate(inRate);
        prefilter.UpdateFilter();
    }
    initialized = true;
}

void ResamplerOneShotHQ::Deinitialize()
{
    sinc.Deinitialize();
    delete[] work;
    work = nullptr;
    if (prefilter.IsInitialized())
        prefilter.Deinitialize();
    prefilterOn = false;
    passThrough = false;
    initialized = false;
}

void ResamplerOneShotHQ::Resample(const float* src, int srcCount, float* dst, int dstCount)
{
    if (passThrough)
    {
        if (src != dst)
            std::copy(src, src + std::min(srcCount, dstCount), dst);
        return;
    }
    assert(srcCount <= maximumLength && "ResamplerOneShotHQ: source longer than the maximum length");
    if (prefilterOn && srcCount > maximumLength)
        srcCount = maximumLength; // the work buffer holds no more

    const int e = std::min(dstCount, int(float(srcCount) * outputRate / inputRate + 0.5f));
    // For 1000 samples going from 48000 to 44100, e is 919 and f is 916, so a dst of 1024 ends in
    // 108 zeros.
    const int f = 4 * (e / 4);

    const float* source = src;
    if (prefilterOn)
    {
        // Without a reset the previous call's tail would reach into the
        // start of this one.
        prefilter.Reset();
        for (int pos = 0; pos < srcCount; pos += kChunk)
            prefilter.Process(src + pos, work + pos, std::min(kChunk, srcCount - pos));
        // Flush the kernel's second half, so the skipped delay is made up
        // at the end.
        float* tail = work + srcCount;
        std::fill(tail, tail + prefilterDelay, 0.0f);
        prefilter.Process(tail, tail, prefilterDelay);
        source = work + prefilterDelay;
    }
    sinc.Resample(source, inputRate, srcCount, dst, outputRate, f);

    // Halving the rate gives half as many outputs of about the same height, so their sum halves
    // and a gain of 2 restores it.
    const float gain = inputRate / outputRate;
    for (int i = 0; i < f; ++i)
        dst[i] *= gain;
    // A negative dstCount makes both ends dst, so nothing is written.
    std::fill(dst + std::max(0, f), dst + std::max(0, dstCount), 0.0f);
}
} // namespace Orv::Dax::TK
