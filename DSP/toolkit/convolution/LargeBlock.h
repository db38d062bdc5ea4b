#pragma once

// Uniform partitioned convolution in blocks of B = N/2 with no delay, for
// callers that hand over long runs of samples: a run of B samples costs one
// transform pair of N points and one spectral product per partition, far
// less per sample than the 64-sample partitions the real-time engines need.
// A block handed over in pieces is transformed once per piece, zero-padded
// where its samples have not come yet: their taps reach only later outputs,
// so each piece's outputs are already complete.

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
    void Detach() { response = nullptr; }
    bool HasResponse() const { return response != nullptr; }
    // Silence: no input in the ring, none in the block, no overlap.
    void Clear();
    // Any count >= 0; in and out may be the same array.
    void Process(const float* in, float* out, int count);

private:
    void Piece(const float* in, float* out, int count);
    const float* Past(int age) const
    {
        const int i = newest - age;
        return spectra.Data() + (i < 0 ? i + partitions : i) * fftSize;
    }

    const UniformSegmentedIR* response = nullptr;
    std::unique_ptr<FFT::SplitRealByHalf> fft;
    AlignedBuffer<float> block;    // B samples: the block so far, zero beyond fill
    AlignedBuffer<float> spectra;  // a ring of the last P block spectra
    AlignedBuffer<float> partial;  // the spectrum of an unfinished block
    AlignedBuffer<float> ahead;    // this block's sum over partitions 1 .. P-1
    AlignedBuffer<float> sum;
    AlignedBuffer<float> samples;  // N: the inverse of sum
    AlignedBuffer<float> overlap;  // B: the last whole block's second half
    std::unique_ptr<const float*[]> termInputs;
    std::unique_ptr<const float*[]> termSpectra;
    int blockSize = 0;
    int fftSize = 0;
    int partitions = 0;
    int fill = 0;
    int newest = 0;
};
} // namespace Orv::Dax::TK::Conv::Impl
