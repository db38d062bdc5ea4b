#pragma once

// Uniform partitioned convolution in blocks of B = N/2 with no delay, for
// callers that hand over long runs of samples: a run of B samples costs one
// transform pair of N points and one spectral product per partition, far
// less per sample than the 64-sample partitions the real-time engines need.
// A block handed over in pieces is transformed once per piece, zero-padded
// where its samples have not come yet: their taps reach only later outputs,
// so each piece's outputs are already complete. Two responses of one shape
// can run on the same input, sharing its transforms, or on two inputs
// summed, sharing the inverse.

#include "toolkit/core/AlignedBuffer.h"
#include "toolkit/core/FFT.h"
#include "UniformSegmented.h"

#include <memory>

namespace Orv::Dax::TK::Conv::Impl
{
class LargeBlockCore
{
public:
    // The size every long response is also prepared at.
    static constexpr int scBlockSize = 1024;

    // Sizes the core for a response with partitions of B taps (N = 2B) and
    // clears it; allocates only when the shape changed.
    void Attach(const UniformSegmentedIR& ir);
    // Two responses of one shape (SameShape) and either one input into two
    // outputs, or two inputs (the first response's, the second's) summed
    // into one output; allocates.
    enum class Pair
    {
        SharedInput,
        SummedOutput
    };
    void Attach(const UniformSegmentedIR& first, const UniformSegmentedIR& second, Pair pair = Pair::SharedInput);
    void Detach() { responses[0] = responses[1] = nullptr; }
    bool HasResponse() const { return responses[0] != nullptr; }
    // Silence: no input in the ring, none in the block, no overlap.
    void Clear();
    // Any count >= 0; in and out may be the same array. With two responses,
    // the first one's output.
    void Process(const float* in, float* out, int count);
    // Both responses' outputs; with one, second is left alone.
    void Process(const float* in, float* first, float* second, int count);
    // Summed: the two inputs' convolutions added into out.
    void ProcessSummed(const float* first, const float* second, float* out, int count);

private:
    void Shape(const UniformSegmentedIR& ir, int inputCount, int outputCount);
    void Run(const float* const* in, float* const* out, int count);
    void Piece(const float* const* in, float* const* out, int count);
    const float* Past(int input, int age) const
    {
        const int i = newest - age;
        return spectra[input].Data() + (i < 0 ? i + partitions : i) * fftSize;
    }
    // The terms of output r: its inputs' spectra at age and its responses.
    int Terms(int r, int age, int partition, const float** x, const float** h) const;

    const UniformSegmentedIR* responses[2] = {};
    std::unique_ptr<FFT::SplitRealByHalf> fft;
    AlignedBuffer<float> block[2];   // B samples: the block so far, zero beyond fill
    AlignedBuffer<float> spectra[2]; // a ring of the last P block spectra
    AlignedBuffer<float> partial[2]; // the spectrum of an unfinished block
    AlignedBuffer<float> ahead[2]; // this block's sum over partitions 1 .. P-1
    AlignedBuffer<float> sum;
    AlignedBuffer<float> samples;  // N: the inverse of sum
    AlignedBuffer<float> overlap[2]; // B: the last whole block's second half
    std::unique_ptr<const float*[]> termInputs;
    std::unique_ptr<const float*[]> termSpectra;
    int blockSize = 0;
    int fftSize = 0;
    int partitions = 0;
    int inputs = 0;
    int outputs = 0;
    int fill = 0;
    int newest = 0;
};
} // namespace Orv::Dax::TK::Conv::Impl
