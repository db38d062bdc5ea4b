/*
 * Convolves streamed audio with a response cut into equal partitions, giving each output sample in
 * the call that brings its input. The public calls all end in Run, which cuts the input at block
 * ends and hands the parts to Piece. Piece transforms the block as filled so far and multiplies it
 * by partition 0. To that it adds the later partitions' share, summed once when the previous block
 * ended, and the tail that block left. Responses are held by pointer, so they must outlive their
 * use here.
 */
#include "LargeBlock.h"

#include "ConvKernels.h"

#include <cstring>
#include <initializer_list>

namespace Orv::Dax::TK::Conv::Impl
{
void LargeBlockCore::Attach(const UniformSegmentedIR& ir)
{
    // The response held so far is read here, so it must still be alive when another replaces it.
    const bool sameShape = responses[0] != nullptr && responses[0]->SameShape(ir) && inputs == 1 && outputs == 1;
    responses[0] = &ir;
    responses[1] = nullptr;
    if (!sameShape)
        Shape(ir, 1, 1);
    Clear();
}

void LargeBlockCore::Attach(const UniformSegmentedIR& first, const UniformSegmentedIR& second, Pair pair)
{
    responses[0] = &first;
    // Both responses share one transform size and one partition count, so a second of another
    // shape is dropped and the first runs alone.
    responses[1] = first.SameShape(second) ? &second : nullptr;
    const bool summed = pair == Pair::SummedOutput && responses[1] != nullptr;
    Shape(first, summed ? 2 : 1, responses[1] != nullptr && !summed ? 2 : 1);
    Clear();
}

void LargeBlockCore::Shape(const UniformSegmentedIR& ir, int inputCount, int outputCount)
{
    blockSize = ir.GetBlockSize();
    fftSize = ir.GetFFTSize();
    partitions = ir.GetPartitionCount();
    inputs = inputCount;
    outputs = outputCount;
    if (!fft || fft->Size() != fftSize)
        fft = std::make_unique<FFT::SplitRealByHalf>(fftSize);
    for (int q = 0; q < 2; ++q)
    {
        block[q].Resize(q < inputs ? blockSize : 0);
        spectra[q].Resize(q < inputs ? partitions * fftSize : 0);
        partial[q].Resize(q < inputs ? fftSize : 0);
        ahead[q].Resize(q < outputs ? fftSize : 0);
        overlap[q].Resize(q < outputs ? blockSize : 0);
    }
    for (auto* b : {&sum, &samples})
        b->Resize(fftSize);
    // With two inputs each partition after the first adds two terms: 5 partitions fill 8 of the 10
    // entries.
    termInputs.reset(new const float*[std::size_t(2 * partitions)]);
    termSpectra.reset(new const float*[std::size_t(2 * partitions)]);
}

void LargeBlockCore::Clear()
{
    if (!HasResponse())
        return;
    // The scratch buffers partial, sum and samples are left alone, as each is written before it is
    // read.
    for (int q = 0; q < 2; ++q)
        for (auto* b : {&block[q], &spectra[q], &ahead[q], &overlap[q]})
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
    const float* x[2] = {in, in};
    float* out[2] = {first, second};
    Run(x, out, count);
}

void LargeBlockCore::ProcessSummed(const float* first, const float* second, float* out, int count)
{
    const float* x[2] = {first, second};
    float* y[2] = {out, nullptr};
    Run(x, y, count);
}

void LargeBlockCore::Run(const float* const* in, float* const* out, int count)
{
    if (!HasResponse())
    {
        for (int r = 0; r < 2; ++r)
            if (out[r] != nullptr)
                std::memset(out[r], 0, sizeof(float) * std::size_t(count > 0 ? count : 0));
        return;
    }
    const float* x[2] = {in[0], in[1]};
    float* y[2] = {out[0], out[1]};
    while (count > 0)
    {
        // No piece crosses a block end: with blocks of 8, fill at 5 and count 10, the pieces are 3
        // and 7.
        const int k = count < blockSize - fill ? count : blockSize - fill;
        Piece(x, y, k);
        for (int q = 0; q < 2; ++q)
        {
            if (x[q] != nullptr)
                x[q] += k;
            if (y[q] != nullptr)
                y[q] += k;
        }
        count -= k;
    }
}

int LargeBlockCore::Terms(int r, int age, int partition, const float** x, const float** h) const
{
    if (inputs == 1)
    {
        x[0] = Past(0, age);
        h[0] = responses[r]->GetSpectrum(partition);
        return 1;
    }
    for (int q = 0; q < 2; ++q)
    {
        x[q] = Past(q, age);
        h[q] = responses[q]->GetSpectrum(partition);
    }
    return 2;
}

void LargeBlockCore::Piece(const float* const* in, float* const* out, int count)
{
    const int start = fill;
    fill += count;
    const bool whole = fill == blockSize;
    // The slot after the newest holds the oldest spectrum, which no partition needs any more, so
    // it can be overwritten.
    if (whole)
        newest = newest + 1 == partitions ? 0 : newest + 1;
    const float* current[2] = {};
    // All input is copied before any output is written, so a piece may be processed in place.
    for (int q = 0; q < inputs; ++q)
    {
        std::memcpy(block[q].Data() + start, in[q], sizeof(float) * std::size_t(count));
        // An unfinished block goes to scratch, since its spectrum changes with the next piece;
        // only whole blocks enter the history.
        float* x = whole ? spectra[q].Data() + newest * fftSize : partial[q].Data();
        fft->ForwardHalf(block[q].Data(), x);
        current[q] = x;
    }

    for (int r = 0; r < outputs; ++r)
    {
        const float* h[2] = {responses[inputs == 1 ? r : 0]->GetSpectrum(0),
                             responses[1] ? responses[1]->GetSpectrum(0) : nullptr};
        SplitSpectrumSum(sum.Data(), current, h, inputs, fftSize);
        // This share depends on finished blocks alone, so it holds for every piece of the block;
        // with one partition it stays zero.
        AddInto(sum.Data(), ahead[r].Data(), fftSize);
        fft->Inverse(sum.Data(), samples.Data());

        const float* y = samples.Data();
        const float* o = overlap[r].Data();
        // Samples from start to fill are already final, because input still to come cannot affect
        // earlier output.
        if (out[r] != nullptr)
            for (int i = start; i < fill; ++i)
                out[r][i - start] = y[i] + o[i];
        // Only a whole block's tail is kept; that of a partial one would lack the remaining input.
        if (whole)
            std::memcpy(overlap[r].Data(), y + blockSize, sizeof(float) * std::size_t(blockSize));
    }
    if (!whole)
        return;

    // Transforms of a partly filled block rely on zeros after fill.
    for (int q = 0; q < inputs; ++q)
        std::memset(block[q].Data(), 0, sizeof(float) * std::size_t(blockSize));
    fill = 0;
    // The next block meets partition p in the block p blocks before it.
    if (partitions == 1)
        return;
    for (int r = 0; r < outputs; ++r)
    {
        int terms = 0;
        // For 4 partitions, partitions 1, 2 and 3 meet the blocks of age 0, 1 and 2.
        for (int p = 1; p < partitions; ++p)
            terms += Terms(r, p - 1, p, termInputs.get() + terms, termSpectra.get() + terms);
        SplitSpectrumSum(ahead[r].Data(), termInputs.get(), termSpectra.get(), terms, fftSize);
    }
}
} // namespace Orv::Dax::TK::Conv::Impl
