/*
 * Convolves a gain-scaled response with the up-sampler's kernel, splits the product into even and
 * odd taps, and runs both over one base-rate input. Prepare builds the two phases and attaches
 * them to the core, which then fills one buffer per phase for Process to interleave. The core
 * works on the phases held here, so they are detached before being freed.
 */
#include "chain/ChainFoldedResponse.h"

#include <cstring>
#include <vector>

namespace Orv::Dax::FX::Quellan::Chain
{
void FoldedResponse::Prepare(const float* response, int length, int latency, float gain, const float* kernel,
                             int kernelLength, int maxBlock)
{
    Release();
    if (length <= 0 || kernelLength <= 0)
        return;
    // The folded taps in double: each sums a kernel's length of products.
    const int folded = latency + length + kernelLength - 1;
    // The first latency taps stay zero, which is the delay. Latency 2, length 3 and kernel length
    // 4 give 2 + 3 + 4 - 1 = 8 taps.
    std::vector<double> taps(std::size_t(folded), 0.0);
    const std::vector<double> kernelTaps(kernel, kernel + kernelLength);
    for (int i = 0; i < length; ++i)
    {
        const double r = double(response[i]) * double(gain);
        double* t = taps.data() + latency + i;
        for (int j = 0; j < kernelLength; ++j)
            t[j] += r * kernelTaps[std::size_t(j)];
    }
    // Both phases of one length, so of one shape.
    const int block = TK::Conv::Impl::LargeBlockCore::scBlockSize;
    // Rounded up: 9 taps give two phases of 5, and the last odd tap, index 9, is padded with zero.
    const int phaseLength = (folded + 1) / 2;
    std::vector<float> phase(std::size_t(phaseLength), 0.0f);
    for (int p = 0; p < 2; ++p)
    {
        for (int k = 0; k < phaseLength; ++k)
            phase[std::size_t(k)] = 2 * k + p < folded ? float(taps[std::size_t(2 * k + p)]) : 0.0f;
        phases[p] = std::make_unique<TK::Conv::Impl::UniformSegmentedIR>(phase.data(), phaseLength, block, 2 * block);
        // If either phase fails, both go, leaving the object not Ready.
        if (!phases[p]->IsValid())
        {
            Release();
            return;
        }
    }
    core.Attach(*phases[0], *phases[1]);
    // Every tap, in whole blocks: a replay leaves the core at a block's start.
    historyFrames = (phaseLength + block - 1) / block * block;
    // Comes after Attach, since it returns early unless Ready.
    SetMaxBufferSize(maxBlock);
}

void FoldedResponse::SetMaxBufferSize(int maxBlock)
{
    if (!Ready())
        return;
    for (auto& o : outputs)
        o.ResizeCleared(std::max(maxBlock, 1));
}

void FoldedResponse::Release()
{
    core.Detach();
    for (int p = 0; p < 2; ++p)
    {
        phases[p].reset();
        outputs[p].Free();
    }
    historyFrames = 0;
}

// Needs a successful Prepare, and n within the maximum block, because the phase buffers hold no
// more.
void FoldedResponse::Process(const float* in, float* out, int n)
{
    float* even = outputs[0].Data();
    float* odd = outputs[1].Data();
    core.Process(in, even, odd, n);
    for (int i = 0; i < n; ++i)
    {
        out[2 * i] = even[i];
        out[2 * i + 1] = odd[i];
    }
}
} // namespace Orv::Dax::FX::Quellan::Chain
