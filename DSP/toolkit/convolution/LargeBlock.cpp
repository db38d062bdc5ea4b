#include "LargeBlock.h"

#include "ConvKernels.h"

#include <cstring>
#include <initializer_list>

namespace Orv::Dax::TK::Conv::Impl
{
void LargeBlockCore::Attach(const UniformSegmentedIR& ir)
{
    const bool sameShape = response != nullptr && response->SameShape(ir);
    response = &ir;
    if (!sameShape)
    {
        blockSize = ir.GetBlockSize();
        fftSize = ir.GetFFTSize();
        partitions = ir.GetPartitionCount();
        if (!fft || fft->Size() != fftSize)
            fft = std::make_unique<FFT::SplitRealByHalf>(fftSize);
        block.Resize(blockSize);
        spectra.Resize(partitions * fftSize);
        for (auto* b : {&partial, &ahead, &sum, &samples})
            b->Resize(fftSize);
        overlap.Resize(blockSize);
        termInputs.reset(new const float*[std::size_t(partitions)]);
        termSpectra.reset(new const float*[std::size_t(partitions)]);
    }
    Clear();
}

void LargeBlockCore::Clear()
{
    if (response == nullptr)
        return;
    for (auto* b : {&block, &spectra, &ahead, &overlap})
        b->Clear();
    fill = 0;
    newest = 0;
}

void LargeBlockCore::Process(const float* in, float* out, int count)
{
    if (response == nullptr)
    {
        std::memset(out, 0, sizeof(float) * std::size_t(count > 0 ? count : 0));
        return;
    }
    while (count > 0)
    {
        const int k = count < blockSize - fill ? count : blockSize - fill;
        Piece(in, out, k);
        in += k;
        out += k;
        count -= k;
    }
}

void LargeBlockCore::Piece(const float* in, float* out, int count)
{
    std::memcpy(block.Data() + fill, in, sizeof(float) * std::size_t(count));
    const int start = fill;
    fill += count;
    const bool whole = fill == blockSize;
    if (whole)
        newest = newest + 1 == partitions ? 0 : newest + 1;
    float* x = whole ? spectra.Data() + newest * fftSize : partial.Data();
    fft->ForwardHalf(block.Data(), x);

    const float* h0 = response->GetSpectrum(0);
    const float* input = x;
    SplitSpectrumSum(sum.Data(), &input, &h0, 1, fftSize);
    AddInto(sum.Data(), ahead.Data(), fftSize);
    fft->Inverse(sum.Data(), samples.Data());

    const float* y = samples.Data();
    const float* o = overlap.Data();
    for (int i = start; i < fill; ++i)
        out[i - start] = y[i] + o[i];
    if (!whole)
        return;

    std::memcpy(overlap.Data(), y + blockSize, sizeof(float) * std::size_t(blockSize));
    std::memset(block.Data(), 0, sizeof(float) * std::size_t(blockSize));
    fill = 0;
    // The next block meets partition p in the block p blocks before it.
    const int terms = partitions - 1;
    if (terms == 0)
        return;
    for (int p = 1; p <= terms; ++p)
    {
        termInputs[std::size_t(p - 1)] = Past(p - 1);
        termSpectra[std::size_t(p - 1)] = response->GetSpectrum(p);
    }
    SplitSpectrumSum(ahead.Data(), termInputs.get(), termSpectra.get(), terms, fftSize);
}
} // namespace Orv::Dax::TK::Conv::Impl
