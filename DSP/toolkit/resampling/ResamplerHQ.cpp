/*
 * Converts one channel block by block. PrepareBlock fixes how many inputs the next output block
 * needs, and Process then takes that many through the optional low-pass, by way of work, into the
 * sinc stage. The stored counts and blockPending tie the two calls together, so each Process needs
 * a fresh PrepareBlock. Initialize chooses once between copying, sinc alone and low-pass plus
 * sinc, and the other methods follow its flags.
 */
#include "ResamplerHQ.h"

#include <algorithm>
#include <cmath>

namespace Orv::Dax::TK
{
ResamplerHQ::~ResamplerHQ()
{
    if (initialized)
        Deinitialize();
}

void ResamplerHQ::Initialize(float inRate, float outRate, int maxBlock, bool antiAlias, int taps)
{
    if (initialized)
        Deinitialize();
    inputRate = inRate;
    outputRate = outRate;
    // Equal rates leave the sinc stage, work and the low-pass unprepared, so later methods must
    // test passThrough before using them.
    if (inRate == outRate)
    {
        passThrough = true;
        initialized = true;
        return;
    }

    sinc.Initialize(inRate, outRate, maxBlock, taps);
    prefilterActive = antiAlias && outRate < inRate;
    maximumBlock = maxBlock;
    if (prefilterActive)
    {
        // A block asks for at most its exact need plus 4 inputs (and 4 when
        // the need is below that); 8 more leave margin for any rounding.
        workSize = int(std::ceil(double(maxBlock) * double(inRate) / double(outRate))) + 8;
        work = new float[std::size_t(workSize)];
        std::fill(work, work + workSize, 0.0f);

        // The kernel grows with the decimation ratio so that its transition
        // band stays as narrow in output terms.
        const int ratio = int(inRate / outRate + 0.5f);
        // Half the taps set below: 96000 to 44100 gives 2.18, rounded to 2, so 256 taps and a
        // delay of 128 input samples.
        prefilterDelay = 64 * ratio;
        prefilter.Initialize();
        prefilter.SetCutoff(0.46f * outRate);
        prefilter.SetTaps(128 * ratio);
        prefilter.SetMaxBufferSize(workSize);
        prefilter.SetSampleRate(inRate);
        prefilter.UpdateFilter();
    }
    initialized = true;
}

void ResamplerHQ::Deinitialize()
{
    if (!passThrough)
    {
        sinc.Deinitialize();
        delete[] work;
        work = nullptr;
        workSize = 0;
        // The flag must be read before it is cleared below, or the low-pass would stay
        // initialized.
        if (prefilterActive)
            prefilter.Deinitialize();
    }
    prefilterActive = false;
    prefilterDelay = 0;
    blockPending = false;
    passThrough = false;
    initialized = false;
}

int ResamplerHQ::PrepareBlock(int numOutputs)
{
    // numOutputs must not exceed Initialize's maxBlock, which sized work and the low-pass's
    // buffer.
    outputCount = numOutputs;
    inputCount = passThrough ? numOutputs : sinc.PrepareBlock(numOutputs);
    blockPending = true;
    return inputCount;
}

void ResamplerHQ::Process(const float* input, float* output)
{
    if (!blockPending)
        return;
    blockPending = false;
    if (passThrough)
    {
        if (input != output)
            std::copy(input, input + outputCount, output);
        return;
    }
    const float* source = input;
    if (prefilterActive)
    {
        prefilter.Process(input, work, inputCount);
        source = work;
    }
    sinc.Process(source, output);
}

void ResamplerHQ::Reset()
{
    blockPending = false;
    outputCount = 0;
    inputCount = 0;
    if (passThrough)
        return;
    sinc.Reset();
    if (prefilterActive)
        prefilter.Reset();
}
} // namespace Orv::Dax::TK
