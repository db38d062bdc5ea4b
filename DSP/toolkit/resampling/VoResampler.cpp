#include "VoResampler.h"

#include "OversampleSinc2X.h"
#include "ResamplerHQ.h"
#include "UlmoRaskResampler.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{
constexpr int kHqTaps = 64;

void Clear(float** output, int numFrames)
{
    std::fill(output[0], output[0] + numFrames, 0.0f);
    std::fill(output[1], output[1] + numFrames, 0.0f);
}
} // namespace

VoResampler::VoResampler() = default;

VoResampler::~VoResampler()
{
    Dismiss();
}

bool VoResampler::HasConverters() const
{
    return cubic[0] != nullptr || hq[0] != nullptr || twoTimes[0] != nullptr;
}

void VoResampler::Setup(int newSourceRate, int newTargetRate, int maxBlock, bool highQuality)
{
    Dismiss();
    twoTimesMode = false;
    hasUpLeftover = false;
    sourceRate = newSourceRate;
    targetRate = newTargetRate;
    maximumBlock = maxBlock;

    // The streaming sinc path asks for up to 4 frames beyond the exact need
    // (4 when the need is smaller); the 10% alone is short for small blocks.
    const double exactNeed = double(maxBlock) * double(sourceRate) / double(targetRate);
    const long tenPercent = long(double(sourceRate) * (double(maxBlock) * 1.1) / double(targetRate));
    const long withMargin = long(std::ceil(exactNeed)) + 8;
    inputBuffer.AllocateMaxFrames(static_cast<unsigned long>(std::max(tenPercent, withMargin)));
    const int frames = inputBuffer.GetMaxFrames();

    if (sourceRate == targetRate)
        return;

    if (highQuality && (sourceRate == 2 * targetRate || targetRate == 2 * sourceRate))
    {
        twoTimesMode = true;
        for (auto*& o : twoTimes)
        {
            o = new Orv::Dax::TK::OversampleSinc2X();
            o->Initialize();
            o->SetMaxBufferSize(frames);
        }
        if (targetRate > sourceRate)
            upScratch.AllocateMaxFrames(static_cast<unsigned long>(2 * frames));
    }
    else if (highQuality)
    {
        for (auto*& r : hq)
        {
            r = new Orv::Dax::TK::ResamplerHQ();
            r->Initialize(float(sourceRate), float(targetRate), maxBlock, true, kHqTaps);
        }
    }
    else
    {
        for (auto*& r : cubic)
            r = new Orv::Dax::FX::Ulmo::Rask::Resampler();
    }
}

void VoResampler::Dismiss()
{
    for (auto*& r : cubic)
    {
        delete r;
        r = nullptr;
    }
    for (auto*& r : hq)
    {
        if (r != nullptr)
            r->Deinitialize();
        delete r;
        r = nullptr;
    }
    for (auto*& o : twoTimes)
    {
        if (o != nullptr)
            o->Deinitialize();
        delete o;
        o = nullptr;
    }
}

void VoResampler::Reset()
{
    for (auto* r : hq)
        if (r != nullptr)
            r->Reset();
    for (auto* r : cubic)
        if (r != nullptr)
            r->Reset();
    for (auto* o : twoTimes)
        if (o != nullptr)
            o->Reset();
    hasUpLeftover = false;
}

int VoResampler::GetLatency(int kind) const
{
    if (kind != 0 && kind != 1)
        return 0;
    if (sourceRate == targetRate)
        return 0;
    if (hq[0] != nullptr)
    {
        const int d = hq[0]->GetLatency();
        return kind == 0 ? d : int(float(d) * float(targetRate) / float(sourceRate));
    }
    if (twoTimesMode)
    {
        // The path's only filter runs at the higher of the two rates and
        // delays by half its taps there: half as many samples of the lower
        // rate. Reporting the higher-rate figure in target samples when
        // halving the rate would cut the start of an export.
        const int atHigherRate = Orv::Dax::TK::OversampleSinc2X::scTaps / 2;
        const bool up = targetRate > sourceRate;
        if (kind == 0)
            return up ? atHigherRate / 2 : atHigherRate;
        return up ? atHigherRate : atHigherRate / 2;
    }
    if (cubic[0] != nullptr)
    {
        // The interpolator sits two source samples behind its input.
        const int d = 2;
        return kind == 0 ? d : int(float(d) * float(targetRate) / float(sourceRate));
    }
    return 0;
}

void VoResampler::Process(float** output, int numFrames)
{
    assert(numFrames <= maximumBlock || sourceRate == targetRate);
    if (numFrames <= 0)
        return;
    if (source == nullptr)
    {
        Clear(output, numFrames);
        return;
    }
    if (sourceRate == targetRate)
    {
        source->ResamplerRead(this, output, numFrames);
        return;
    }
    float** in = inputBuffer.GetChannels();
    if (hq[0] != nullptr)
    {
        const int e = hq[0]->PrepareBlock(numFrames);
        hq[1]->PrepareBlock(numFrames);
        source->ResamplerRead(this, in, e);
        hq[0]->Process(in[0], output[0]);
        hq[1]->Process(in[1], output[1]);
        return;
    }
    if (twoTimesMode)
    {
        ProcessTwoTimes(output, numFrames);
        return;
    }
    if (cubic[0] != nullptr)
    {
        const int e = std::max(1, int(double(numFrames) * double(sourceRate) / double(targetRate)));
        source->ResamplerRead(this, in, e);
        if (e >= 4)
        {
            cubic[0]->Process(in[0], e, output[0], numFrames);
            cubic[1]->Process(in[1], e, output[1], numFrames);
        }
        else
        {
            // Too few frames to interpolate from: silence, not stale data.
            Clear(output, numFrames);
        }
    }
}

void VoResampler::ProcessTwoTimes(float** output, int numFrames)
{
    float** in = inputBuffer.GetChannels();
    if (sourceRate > targetRate)
    {
        const int e = int(double(numFrames) * double(sourceRate) / double(targetRate));
        source->ResamplerRead(this, in, e);
        twoTimes[0]->Downsample(in[0], output[0], e / 2);
        twoTimes[1]->Downsample(in[1], output[1], e / 2);
        return;
    }

    // 1:2. Each input frame gives two output frames; an odd block leaves
    // the second of the last pair for the next block, so every frame is
    // written and the stream stays continuous.
    const int start = hasUpLeftover ? 1 : 0;
    const int fresh = numFrames - start;
    const int e = (fresh + 1) / 2;
    source->ResamplerRead(this, in, e);
    float** scratch = upScratch.GetChannels();
    for (int ch = 0; ch < 2; ++ch)
    {
        float* out = output[ch];
        if (start == 1)
            out[0] = upLeftover[ch];
        if (2 * e == fresh)
        {
            twoTimes[ch]->Upsample(in[ch], out + start, e);
        }
        else
        {
            twoTimes[ch]->Upsample(in[ch], scratch[ch], e);
            std::copy(scratch[ch], scratch[ch] + fresh, out + start);
            upLeftover[ch] = scratch[ch][2 * e - 1];
        }
    }
    hasUpLeftover = 2 * e != fresh;
}
