#include "LargeBlock.h"

#include "ConvKernels.h"

#include <cstring>
#include <initializer_list>

namespace Orv::Dax::TK::Conv::Impl
{
void LargeBlockCore::Attach(const UniformSegmentedIR& ir)
{
    const bool sameShape = responses[0] != nullptr && responses[0]->SameShape(ir) && outputs == 1;
    responses[0] = &ir;
    responses[1] = nullptr;
    if (!sameShape)
        Shape(ir, 1);
    Clear();
}

void LargeBlockCore::Attach(const UniformSegmentedIR& first, const UniformSegmentedIR& second)
{
    responses[0] = &first;
    responses[1] = first.SameShape(second) ? &second : nullptr;
    Shape(first, responses[1] ? 2 : 1);
    Clear();
}

void LargeBlockCore::Shape(const UniformSegmentedIR& ir, int responseCount)
{
    blockSize = ir.GetBlockSize();
    fftSize = ir.GetFFTSize();
    partitions = ir.GetPartitionCount();
    outputs = responseCount;
    if (!fft || fft->Size() != fftSize)
        fft = std::make_unique<FFT::SplitRealByHalf>(fftSize);
    block.Resize(blockSize);
    spectra.Resize(partitions * fftSize);
    for (auto* b : {&partial, &sum, &samples})
        b->Resize(fftSize);
    for (int r = 0; r < 2; ++r)
    {
        ahead[r].Resize(r < outputs ? fftSize : 0);
        overlap[r].Resize(r < outputs ? blockSize : 0);
    }
    termInputs.reset(new const float*[std::size_t(partitions)]);
    termSpectra.reset(new const float*[std::size_t(partitions)]);
}

void LargeBlockCore::Clear()
{
    if (!HasResponse())
        return;
    for (auto* b : {&block, &spectra, &ahead[0], &ahead[1], &overlap[0], &overlap[1]})
        if (!b->Empty())
            b->Clear();
    fill = 0;
    newest = 0;
}

void LargeBlockCore::Process(const float* in, float* out, int count)
{
    Process(in, out, nullptr, count);
}

void LargeBlockCore::Process(const float* in, float* first, float* second, int count)
{
    if (!HasResponse())
    {
        for (float* out : {first, second})
            if (out != nullptr)
                std::memset(out, 0, sizeof(float) * std::size_t(count > 0 ? count : 0));
        return;
    }
    float* out[2] = {first, second};
    while (count > 0)
    {
        const int k = count < blockSize - fill ? count : blockSize - fill;
        Piece(in, out, k);
        in += k;
        for (int r = 0; r < outputs; ++r)
            if (out[r] != nullptr)
                out[r] += k;
        count -= k;
    }
}

void LargeBlockCore::Piece(const float* in, float* const* out, int count)
{
    std::memcpy(block.Data() + fill, in, sizeof(float) * std::size_t(count));
    const int start = fill;
    fill += count;
    const bool whole = fill == blockSize;
    if (whole)
        newest = newest + 1 == partitions ? 0 : newest + 1;
    float* x = whole ? spectra.Data() + newest * fftSize : partial.Data();
    fft->ForwardHalf(block.Data(), x);

    for (int r = 0; r < outputs; ++r)
    {
        const float* h0 = responses[r]->GetSpectrum(0);
        const float* input = x;
        SplitSpectrumSum(sum.Data(), &input, &h0, 1, fftSize);
        AddInto(sum.Data(), ahead[r].Data(), fftSize);
        fft->Inverse(sum.Data(), samples.Data());

        const float* y = samples.Data();
        const float* o = overlap[r].Data();
        if (out[r] != nullptr)
            for (int i = start; i < fill; ++i)
                out[r][i - start] = y[i] + o[i];
        if (whole)
            std::memcpy(overlap[r].Data(), y + blockSize, sizeof(float) * std::size_t(blockSize));
    }
    if (!whole)
        return;

    std::memset(block.Data(), 0, sizeof(float) * std::size_t(blockSize));
    fill = 0;
    // The next block meets partition p in the block p blocks before it.
    const int terms = partitions - 1;
    if (terms == 0)
        return;
    for (int r = 0; r < outputs; ++r)
    {
        for (int p = 1; p <= terms; ++p)
        {
            termInputs[std::size_t(p - 1)] = Past(p - 1);
            termSpectra[std::size_t(p - 1)] = responses[r]->GetSpectrum(p);
        }
        SplitSpectrumSum(ahead[r].Data(), termInputs.get(), termSpectra.get(), terms, fftSize);
    }
}
} // namespace Orv::Dax::TK::Conv::Impl
