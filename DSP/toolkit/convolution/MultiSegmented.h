#pragma once

// Convolution with a multi-segmented response: the head in uniform
// partitions of the block, then one line per large segment size, the lines
// mixing into one output ring. A segmented line gathers P/B blocks and
// spreads its transforms and spectral products over them, so that no block
// carries a whole large transform.

#include "toolkit/core/AlignedBuffer.h"
#include "ConvKernels.h"
#include "toolkit/core/FFT.h"
#include "MultiSegmentedIR.h"
#include "UniformSegmented.h"

#include <memory>

namespace Orv::Dax::TK::Conv::Impl
{
// Uniform partitioned convolution with segments of P = N/2 taps, run as a
// machine of m = P/B ticks per period:
//   tick 0        this period's sum: the newest input spectrum times segment
//                 0, plus the sum over the older segments made ahead
//   tick 1        inverse of the sum, mixed out
//   ticks 2..m-2  a fixed share of the bins of next period's sum over
//                 segments 1..n-1 (their inputs are all known by then)
//   tick m-1      forward transform of the completed input segment
// The input spectra wait in a ring; each sum runs over the segments in
// registers and is written once.
class SegmentedLine
{
public:
    SegmentedLine(int fftSize, int blockSize, CircularMixBuffer* mix);

    // Attaches a chunk and restarts the line from silence. Allocates only when
    // the chunk has more segments than any before.
    void SetSegments(const MultiSegmentedIR::Segmented_IR_Chunk& chunk);
    // A chunk of the same segment count takes over the running line.
    void SwapSegments(const MultiSegmentedIR::Segmented_IR_Chunk& next) { chunk = &next; }
    void Feed(const float* block);
    void Reset();

    int GetFFTSize() const { return fftSize; }
    int GetSegmentCount() const { return segmentCount; }

private:
    // Spectrum of the input segment that came age periods before the newest.
    const float* Past(int age) const
    {
        const int i = newest - age;
        return spectra.Data() + (i < 0 ? i + capacity : i) * fftSize;
    }
    void Reallocate(int count);
    void SumThisPeriod();
    void InverseAndMix();
    void SumAhead();
    void TransformInput();

    int blockSize;
    int fftSize;
    int segmentLength;
    int lastTick; // m - 1
    int aheadTicks; // m - 3
    CircularMixBuffer* mix;
    FFT::SplitReal fft;
    AlignedBuffer<float> input;   // the segment being gathered, zero-padded to N
    AlignedBuffer<float> spectra; // capacity input spectra of N floats, a ring
    AlignedBuffer<float> ahead;   // next period's sum over segments 1..n-1
    AlignedBuffer<float> sum;     // this period's whole sum
    AlignedBuffer<float> samples; // its inverse
    std::unique_ptr<const float*[]> termInputs;
    std::unique_ptr<const float*[]> termSpectra;
    const MultiSegmentedIR::Segmented_IR_Chunk* chunk = nullptr;
    int segmentCount = 0;
    int capacity = 0;
    int sharePerTick = 0; // positions, a multiple of 32
    int nextPosition = 0;
    int newest = 0;
    int tick = 0;
    int mixPosition = 0;
};

// Runs the head and every line of a response on each block of B samples and
// takes B output samples from the shared ring: no delay relative to the
// block.
class MultiSegmented_FixedSizeCore
{
public:
    static constexpr int scMaxLineFFTSize = 8192;

    MultiSegmented_FixedSizeCore() = default;
    MultiSegmented_FixedSizeCore(const MultiSegmented_FixedSizeCore&) = delete;
    MultiSegmented_FixedSizeCore& operator=(const MultiSegmented_FixedSizeCore&) = delete;

    // Maps the response's chunks and head onto the lines. A response of the
    // running layout (block, chunk sizes and segment counts, head shape)
    // takes over without a gap: the head keeps what it has summed, the lines
    // carry on with the new segments. Any other restarts the lines from
    // silence. Reconfigured when the block size changed (every line rebuilt),
    // Swapped otherwise. Lines are created the first time a response needs
    // their size.
    Attach SetResponse(const MultiSegmentedIR& ir);
    void ProcessBlock(const float* in, float* out);
    void ClearState();
    bool HasResponse() const { return hasResponse; }

private:
    static constexpr int scSegmentedSizes = 5; // 512 .. 8192
    static int SegmentedIndex(int fftSize);
    void OnBaseChange();
    bool SameLayout(const MultiSegmentedIR& ir) const;

    int blockSize = 0;
    CircularMixBuffer mix;
    std::unique_ptr<SegmentedLine> segmentedLines[scSegmentedSizes];
    SegmentedLine* active[scSegmentedSizes] = {};
    int activeCount = 0;
    // The head, with no delay, in uniform partitions of the block.
    UniformSegmented_FixedSizeCore head;
    AlignedBuffer<float> headOutput;
    bool hasResponse = false;
    int readPosition = 0;
};

using MultiSegmentedZeroLatency = ZeroLatencyEngine<MultiSegmented_FixedSizeCore, MultiSegmentedZeroLatencyIR>;
} // namespace Orv::Dax::TK::Conv::Impl
