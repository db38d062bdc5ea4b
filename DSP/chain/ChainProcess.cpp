// The chain's two signal paths, stereo and mono, block by block.

#include "chain/ChainModule.h"

#include "chain/ChainKernels.h"

#include <algorithm>
#include <cstring>

namespace Orv::Dax::FX::Quellan::Chain
{
using namespace Kernels;

// Runs one block through the whole chain, in place. The overloads with separate input and output
// copy first and then call the in-place ones. Those meter the input, delay it for constant
// latency, run the modelled units at the working rate unless bypassed, and finish at the host rate
// with Tern, the output meter, dither and the fade-in. Filter, smoother and generator state
// carries over from block to block, so blocks must arrive in order.
void Module::Process(float const** in, float** out, int n)
{
    for (int c = 0; c < 2; ++c)
        if (in[c] != out[c])
            std::memcpy(out[c], in[c], sizeof(float) * std::size_t(std::max(n, 0)));
    Process(out, n);
}

void Module::Process(float const* in, float* out, int n)
{
    // The same buffer is not copied onto itself, which memcpy does not allow; a negative n copies
    // nothing.
    if (in != out)
        std::memcpy(out, in, sizeof(float) * std::size_t(std::max(n, 0)));
    Process(out, n);
}

void Module::Process(float** ch, int n)
{
    if (n <= 0)
        return;
    if (n > maxBlock)
    {
        // Longer than every buffer of the chain and its units: the drive
        // ramps could not cover it either, so the block is silenced whole.
        std::memset(ch[0], 0, sizeof(float) * std::size_t(n));
        std::memset(ch[1], 0, sizeof(float) * std::size_t(n));
        return;
    }

    float msl, msr;
    // Metered ahead of the delay lines, so the input reading is not held back by the latency
    // compensation.
    MeterBlock(meterFilters[0], meterFilters[1], ch[0], ch[1], n, msl, msr);
    inputMeanSquare[0].store(msl, std::memory_order_relaxed);
    inputMeanSquare[1].store(msr, std::memory_order_relaxed);

    // Ahead of the bypass test, so that the bypassed signal is delayed as well.
    if (compensateLatency)
        for (int c = 0; c < 2; ++c)
            delayLines[c].Process(ch[c], n);

    const bool bypassed = Bypass();
    if (!bypassed)
    {
        for (int c = 0; c < 2; ++c)
        {
            // The ramp covers n host-rate samples, so drive is applied before up-sampling. Without
            // a ramp the channel is silenced, but the silence still runs through the units.
            if (const float* ramp = Ramp(driveSmoothers[c], n))
                ScaleByRampThenGain(ch[c], ramp, n, effectivePreGain);
            else
                std::memset(ch[c], 0, sizeof(float) * std::size_t(n));
        }

        // From here p and m describe the working block: the caller's buffers with n samples, or
        // work with 2n while oversampling. In that case ch is not written again until Downsample.
        float* p[2] = {ch[0], ch[1]};
        int m = n;
        if (oversamplingActive)
        {
            for (int c = 0; c < 2; ++c)
            {
                UpsampleWithResponse(c, ch[c], n);
                p[c] = work[c].get();
            }
            m = 2 * n;
        }
        else
            for (int c = 0; c < 2; ++c)
                if (responses[c]) // else not prepared: no response to run
                    RunResponse(c, p[c], m);

        if (heronOn)
            heron.Process(p, m);
        // Both branches apply the same gain. BassPushBlock takes it as an argument, so a Scale
        // after it would apply it twice.
        if (bassPush)
            BassPushBlock(bassPushFilters, p[0], p[1], m, effectiveHeron2OspreyGain);
        else
        {
            Scale(p[0], m, effectiveHeron2OspreyGain);
            Scale(p[1], m, effectiveHeron2OspreyGain);
        }

        if (flow == gcFlowKestrel)
            kestrel.Process(p, m);
        else if (flow == gcFlowOsprey)
        {
            // The input and output gains are applied here, around ProcessCore, with a value for
            // each channel. With gcFlowNoTubeLimiter neither branch runs and the signal goes
            // straight to the shaper.
            Scale(p[0], m, osprey.inputGainL);
            Scale(p[1], m, osprey.inputGainR);
            osprey.ProcessCore(p, m);
            Scale(p[0], m, osprey.outputGainL);
            Scale(p[1], m, osprey.outputGainR);
        }
        ShapeStereoBlock(dcBlockers, p[0], p[1], m, effectiveOsprey2PloverGain, shaperCoefficient);

        if (ploverOn)
        {
            float const* pin[2] = {p[0], p[1]};
            plover.Process(pin, p, m);
        }
        Scale(p[0], m, plover2WrenGain);
        Scale(p[1], m, plover2WrenGain);

        if (wrenOn)
            wren.ProcessInternal(p, m);
        for (int c = 0; c < 2; ++c)
            ScaleSoftClipBlock(softClipper, p[c], m, wren2TernGain);

        if (oversamplingActive)
            for (int c = 0; c < 2; ++c)
                oversamplers[c].Downsample(work[c].get(), ch[c], n);
    }

    if (ternOn)
    {
        // Outside the bypass test, so a bypassed signal still passes through Tern and the clamp.
        tern.Process(ch, n);
        ClampBlock(ch[0], n);
        ClampBlock(ch[1], n);
    }

    if (mono)
        for (int i = 0; i < n; ++i)
        {
            // The average keeps equal channels unchanged and cancels opposite ones: 1.0 and 0.5
            // give 0.75, 0.5 and -0.5 give 0.
            const float v = (ch[0][i] + ch[1][i]) * 0.5f;
            ch[0][i] = v;
            ch[1][i] = v;
        }

    // Taken before dither and fade-in, so neither shows in the reading.
    MeterBlock(meterFilters[2], meterFilters[3], ch[0], ch[1], n, msl, msr);
    outputMeanSquare[0].store(msl, std::memory_order_relaxed);
    outputMeanSquare[1].store(msr, std::memory_order_relaxed);

    if (ditherAmount != 0.0f)
    {
        // The loop draws from a local copy, stored back afterwards so the next block continues the
        // sequence. Left and right take successive draws and so get different noise.
        TK::Utils::Random r = ditherRandom;
        for (int i = 0; i < n; ++i)
        {
            ch[0][i] += DitherValue(r.Next());
            ch[1][i] += DitherValue(r.Next());
        }
        ditherRandom = r;
    }

    // Last of all, so the fade scales the dither too.
    if (const float* ramp = Ramp(fadeInSmoother, n))
    {
        ScaleByRamp(ch[0], ramp, n);
        ScaleByRamp(ch[1], ramp, n);
    }
    else
    {
        std::memset(ch[0], 0, sizeof(float) * std::size_t(n));
        std::memset(ch[1], 0, sizeof(float) * std::size_t(n));
    }
}

// Follows the stereo order on the first channel's state alone: its drive smoother, delay line,
// oversampler and DC blocker, and meter filters 0 and 2. The right channel's meter values are not
// written.
void Module::Process(float* x, int n)
{
    if (n <= 0)
        return;
    if (n > maxBlock)
    {
        std::memset(x, 0, sizeof(float) * std::size_t(n));
        return;
    }

    inputMeanSquare[0].store(MeterBlock(meterFilters[0], x, n), std::memory_order_relaxed);
    if (compensateLatency)
        delayLines[0].Process(x, n);

    if (!Bypass())
    {
        if (const float* ramp = Ramp(driveSmoothers[0], n))
            ScaleByRampThenGain(x, ramp, n, effectivePreGain);
        else
            std::memset(x, 0, sizeof(float) * std::size_t(n));

        float* p = x;
        int m = n;
        if (oversamplingActive)
        {
            UpsampleWithResponse(0, x, n);
            p = work[0].get();
            m = 2 * n;
        }
        else if (responses[0])
            RunResponse(0, p, m);

        if (heronOn)
            heron.Process(p, m);
        if (bassPush)
        {
            // Entries 0 and 2 are the left channel's two stages. They apply no gain here, so the
            // Scale below runs with or without them.
            BiquadBlock(bassPushFilters[0], p, m);
            BiquadBlock(bassPushFilters[2], p, m);
        }
        Scale(p, m, effectiveHeron2OspreyGain);

        if (flow == gcFlowKestrel)
            kestrel.Process(p, m);
        else if (flow == gcFlowOsprey)
        {
            Scale(p, m, osprey.inputGainL);
            osprey.ProcessCore(p, m);
            Scale(p, m, osprey.outputGainL);
        }
        ShapeBlock(dcBlockers[0], p, m, effectiveOsprey2PloverGain, shaperCoefficient);

        if (ploverOn)
            plover.Process(p, p, m);
        Scale(p, m, plover2WrenGain);
        if (wrenOn)
            wren.ProcessInternal(p, m);
        ScaleSoftClipBlock(softClipper, p, m, wren2TernGain);

        if (oversamplingActive)
            oversamplers[0].Downsample(work[0].get(), x, n);
    }

    if (ternOn)
    {
        tern.Process(x, n);
        ClampBlock(x, n);
    }

    outputMeanSquare[0].store(MeterBlock(meterFilters[2], x, n), std::memory_order_relaxed);

    if (ditherAmount != 0.0f)
    {
        // One draw per sample, so a block advances the generator by n draws against 2n in stereo.
        TK::Utils::Random r = ditherRandom;
        for (int i = 0; i < n; ++i)
            x[i] += DitherValue(r.Next());
        ditherRandom = r;
    }

    if (const float* ramp = Ramp(fadeInSmoother, n))
        ScaleByRamp(x, ramp, n);
    else
        std::memset(x, 0, sizeof(float) * std::size_t(n));
}
} // namespace Orv::Dax::FX::Quellan::Chain
